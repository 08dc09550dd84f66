// The array boxes that ask the patch, answered from other threads: answers
// racing new inputs and "cancel" on a box whose questions nobody wires
// back. No answer may be taken by a job it was not meant for in a way that
// tears the box's state, every finished job sends one whole result, and the
// box is idle and works afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "box_harness.h"
#include "qor/qor.h"
#include "race.h"

namespace {

using qor::test::race;

struct tally {
    object ob;
    std::atomic<long> *results;
    std::atomic<long> *torn;
};
void tally_int(tally *t, t_atom_long n) {
    ++*t->results;
    if (n != 0 && n != 1 && n != 7) ++*t->torn;
}
void tally_message(tally *t, symbol *, long ac, atom *av) {
    ++*t->results;
    // A whole result of a one- or two-element input: [1 2], [2], [7].
    if (ac < 1 || ac > 2 || av[0].type != ATOM_LONG) ++*t->torn;
}
qorclass *tally_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("array_jobs_tally", nullptr, nullptr, sizeof(tally), nullptr, 0);
        class_addmethod(k, qor::test::as_method(tally_int), "int", ARG_LONG, 0);
        class_addmethod(k, qor::test::as_method(tally_message), "list", ARG_ATOMS, 0);
        class_addmethod(k, qor::test::as_method(tally_message), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A tally of what comes out of the box's result outlet.
tally *tally_result_outlet(object *x, std::atomic<long> *results, std::atomic<long> *torn) {
    auto *t = static_cast<tally *>(object_alloc(tally_class()));
    t->results = results;
    t->torn = torn;
    outlet_add(outlet_nth(x, 0), &t->ob);
    return t;
}

TEST(ArrayJobThreads, AnswersRaceNewInputsAndCancels) {
    struct row {
        const char *box;
        long answer;
    } rows[] = {{"array.sort", 1}, {"array.filter", 1}, {"array.some", 1}, {"array.map", 7}, {"array.reduce", 7}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.box);
        qor::test::console heard;
        qor::test::core_table_scope scope(&heard);
        auto *x = static_cast<object *>(object_new_typed(gensym("box"), gensym(r.box), 0, nullptr));
        ASSERT_NE(x, nullptr);
        std::atomic<long> results{0}, torn{0};
        tally *t = tally_result_outlet(x, &results, &torn);
        auto *answers = static_cast<object *>(inlet_nth(x, 1));
        const bool sort = std::string(r.box) == "array.sort";
        std::vector<atom> input(sort ? 2 : 1);
        atom_setlong(&input[0], 2);
        if (sort) atom_setlong(&input[1], 1);
        std::atomic<bool> done{false};
        constexpr int kRounds = 2000;
        race(3, [&](int i) {
            if (i == 0) {
                for (int k = 0; k < kRounds; ++k)
                    object_method_typed(x, gensym("list"), static_cast<long>(input.size()), input.data(), nullptr);
                done = true;
            } else if (i == 1) {
                atom a;
                atom_setlong(&a, r.answer);
                while (!done) object_method_typed(answers, gensym("int"), 1, &a, nullptr);
            } else {
                for (int k = 0; !done; ++k)
                    if (k % 5 == 0) object_method_typed(x, gensym("cancel"), 0, nullptr, nullptr);
            }
        });
        EXPECT_EQ(torn.load(), 0);
        EXPECT_LE(results.load(), kRounds);
        // Idle again: one input and one answer by hand finish once.
        const long before = results.load();
        object_method_typed(x, gensym("list"), static_cast<long>(input.size()), input.data(), nullptr);
        atom a;
        atom_setlong(&a, r.answer);
        object_method_typed(answers, gensym("int"), 1, &a, nullptr);
        EXPECT_EQ(results.load(), before + 1);
        freeobject(x);
        freeobject(&t->ob);
    }
}

// Answers through a cord reach the box on the asking thread while its
// question is being sent; the box hands its lock back to the asking run then.
// Other threads cancel and send stray answers meanwhile.
struct echo {
    object ob;
    object *answers;
};
void echo_int(echo *e, t_atom_long) {
    atom a;
    atom_setlong(&a, 7);
    object_method_typed(e->answers, gensym("int"), 1, &a, nullptr);
}
qorclass *echo_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("array_jobs_echo", nullptr, nullptr, sizeof(echo), nullptr, 0);
        class_addmethod(k, qor::test::as_method(echo_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(ArrayJobThreads, CordAnswersRaceCancelsAndStrayAnswers) {
    struct row {
        const char *box;
        long element_outlet;
    } rows[] = {{"array.map", 1}, {"array.reduce", 2}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.box);
        qor::test::console heard;
        qor::test::core_table_scope scope(&heard);
        auto *x = static_cast<object *>(object_new_typed(gensym("box"), gensym(r.box), 0, nullptr));
        ASSERT_NE(x, nullptr);
        std::atomic<long> results{0}, torn{0};
        tally *t = tally_result_outlet(x, &results, &torn);
        auto *answers = static_cast<object *>(inlet_nth(x, 1));
        auto *e = static_cast<echo *>(object_alloc(echo_class()));
        e->answers = answers;
        outlet_add(outlet_nth(x, r.element_outlet), &e->ob);
        atom input[2];
        atom_setlong(&input[0], 2);
        atom_setlong(&input[1], 1);
        std::atomic<bool> done{false};
        std::atomic<long> cancels{0};
        constexpr int kRounds = 2000;
        race(3, [&](int i) {
            if (i == 0) {
                for (int k = 0; k < kRounds; ++k) object_method_typed(x, gensym("list"), 2, input, nullptr);
                done = true;
            } else if (i == 1) {
                atom a;
                atom_setlong(&a, 7);
                while (!done) object_method_typed(answers, gensym("int"), 1, &a, nullptr);
            } else {
                for (int k = 0; !done; ++k)
                    if (k % 50 == 0) {
                        object_method_typed(x, gensym("cancel"), 0, nullptr, nullptr);
                        ++cancels;
                    }
            }
        });
        EXPECT_EQ(torn.load(), 0);
        EXPECT_LE(results.load(), kRounds);
        // Every job whose answers came through the cord finished unless a
        // cancel dropped it.
        EXPECT_GE(results.load() + cancels.load(), kRounds);
        // Idle again, and the lock free: the cord answers a new input at once.
        const long before = results.load();
        object_method_typed(x, gensym("list"), 2, input, nullptr);
        EXPECT_EQ(results.load(), before + 1);
        freeobject(x);
        freeobject(&e->ob);
        freeobject(&t->ob);
    }
}

}  // namespace
