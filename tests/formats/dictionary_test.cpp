// Dictionaries: entry order, growth, ownership of values, typed reads with
// their conversions, keys, deletion and walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "dictionary_helpers.h"
#include "probe_objects.h"
#include "race.h"
#include "qor/qor.h"

namespace {

using qor::test::dict_holder;
using qor::test::in_slot_order;
using qor::test::make_probe;
using qor::test::ordered_keys;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::probes_freed;
using qor::test::table_keys;

// gensym hands back the same symbol for the same text, which is why these tests can compare
// symbols by pointer, as in EXPECT_EQ(s, K("hello")).
symbol *K(const char *s) { return gensym(s); }
// Taking void * lets any pointer through unchecked: probes, dictionaries, strings, and in the
// memory block test even raw sysmem memory that has no object header. The caller has to pair it
// with the right store flag.
object *Ob(void *p) { return static_cast<object *>(p); }

TEST(DictionaryOrder, ReplacingKeepsPlaceAndDeletedKeyGoesToTheEnd) {
    dict_holder d;
    dictionary_appendlong(d, K("a"), 1);
    dictionary_appendlong(d, K("b"), 2);
    dictionary_appendlong(d, K("c"), 3);
    // Storing under a key that is already there changes the value in place, so the count stays 3
    // and "a" keeps its first position.
    dictionary_appendlong(d, K("a"), 4);
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dictionary_getentrycount(d), 3);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d, K("a"), &v), 0);
    EXPECT_EQ(v, 4);  // the later value wins

    EXPECT_EQ(dictionary_deleteentry(d, K("b")), 0);
    EXPECT_EQ(dictionary_deleteentry(d, K("b")), -1);
    // Deletion gave up the old place, so storing "b" again counts as a new key and it lands after
    // "c".
    dictionary_appendlong(d, K("b"), 5);
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"a", "c", "b"}));

    auto t = table_keys(d);
    std::vector<std::string> names;
    // Table order follows the addresses of the symbols, which differ from run to run. The names
    // are therefore sorted before they are compared, so that just the set of keys is checked here.
    for (symbol *s : t) names.push_back(s->name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DictionaryOrder, TableGrowsTo389SlotsAtThe945thKey) {
    dict_holder d;
    std::vector<std::string> expected;
    // 944 is 59 * 16, an average of sixteen keys per slot. The table still has 59 slots at that
    // load, and the next key is the one that makes it grow.
    for (int i = 0; i < 944; ++i) {
        expected.push_back("growkey" + std::to_string(i));
        dictionary_appendlong(d, K(expected.back().c_str()), i);
    }
    EXPECT_TRUE(in_slot_order(table_keys(d), 59));
    expected.push_back("growkey944");
    dictionary_appendlong(d, K("growkey944"), 944);
    auto keys = table_keys(d);
    ASSERT_EQ(keys.size(), 945u);
    EXPECT_TRUE(in_slot_order(keys, 389));
    // Seeing the keys out of order for 59 slots shows that they really were distributed anew; a
    // table that merely claimed to have grown would still pass as a 59-slot one.
    EXPECT_FALSE(in_slot_order(keys, 59));
    EXPECT_EQ(ordered_keys(d), expected);
    t_atom_long v = -1;
    // A key stored long before the growth must still be found afterwards, with its value intact.
    EXPECT_EQ(dictionary_getlong(d, K("growkey17"), &v), 0);
    EXPECT_EQ(v, 17);
}

TEST(DictionaryOrder, ClearLeavesAnEmptyUsableDictionary) {
    dict_holder d;
    // A thousand keys is past the 945 at which the table grows, so clearing has a 389-slot table
    // to deal with. The check further down expects the refilled dictionary to be back in 59-slot
    // order.
    for (int i = 0; i < 1000; ++i) dictionary_appendlong(d, K(("clr" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(dictionary_clear(d), 0);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    long n = 5;
    // The count and the pointer start as junk on purpose: getkeys has to write both for an empty
    // dictionary, and a null starting value would pass even if it wrote nothing.
    symbol **keys = reinterpret_cast<symbol **>(1);
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    dictionary_appendlong(d, K("x"), 1);
    dictionary_appendlong(d, K("y"), 2);
    EXPECT_TRUE(in_slot_order(table_keys(d), 59));
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"x", "y"}));
}

// The keys of ordered in table order: slot by slot (59 slots), each slot in
// store order.
std::vector<symbol *> expected_table_order(const std::vector<std::string> &ordered) {
    std::vector<symbol *> keys;
    for (const std::string &k : ordered) keys.push_back(K(k.c_str()));
    // The slot is the symbol's address modulo 59, and the sort has to be stable so that keys
    // sharing a slot keep their store order. Addresses 61 and 120 both give slot 2, so whichever
    // was stored first stays first. The result holds just while the table has 59 slots, that is up
    // to 944 keys.
    std::stable_sort(keys.begin(), keys.end(), [](symbol *a, symbol *b) {
        return reinterpret_cast<uintptr_t>(a) % 59 < reinterpret_cast<uintptr_t>(b) % 59;
    });
    return keys;
}

// Dictionaries of a few keys and of more than sixteen are kept differently;
// every operation must give the same answers on both sides of that line and
// while a dictionary crosses it in either direction.
TEST(DictionarySizes, EveryOperationAgreesOnBothSidesOfSixteenKeys) {
    // The sizes sit around the limit of sixteen. With 16 the extra key below goes to 17 and back,
    // with 17 the delete drops to 16 and the new store returns to 17, with 1 the delete empties
    // the dictionary, and with 40 it stays large throughout.
    for (int n : {1, 15, 16, 17, 40}) {
        SCOPED_TRACE(n);
        dict_holder d;
        std::vector<std::string> order;
        for (int i = 0; i < n; ++i) {
            order.push_back("sz" + std::to_string(i));
            EXPECT_EQ(dictionary_appendlong(d, K(order.back().c_str()), i), 0);
        }
        // Replacing keeps the place; a deleted key stored again goes last.
        EXPECT_EQ(dictionary_appendlong(d, K("sz0"), 100), 0);
        // order.front() is "sz0", so the entry holding 100 goes away here. The value read at the
        // end must be the 200 stored next; getting 100 would mean a stale entry had survived.
        EXPECT_EQ(dictionary_deleteentry(d, K(order.front().c_str())), 0);
        EXPECT_EQ(dictionary_appendlong(d, K("sz0"), 200), 0);
        // The expected list is changed by hand in the same way as the dictionary: the key leaves
        // the front and joins the end.
        order.erase(order.begin());
        order.push_back("sz0");
        // One more key, then chucked again: the count crosses 16 both ways.
        EXPECT_EQ(dictionary_appendsym(d, K("szextra"), K("x")), 0);
        EXPECT_EQ(dictionary_hasentry(d, K("szextra")), 1);
        EXPECT_EQ(dictionary_chuckentry(d, K("szextra")), 0);
        EXPECT_EQ(dictionary_hasentry(d, K("szextra")), 0);

        EXPECT_EQ(ordered_keys(d), order);
        EXPECT_EQ(dictionary_getentrycount(d), static_cast<t_atom_long>(order.size()));
        // Comparing whole vectors of symbols checks the slot order and the store order within each
        // slot at once.
        EXPECT_EQ(table_keys(d), expected_table_order(order));
        for (const std::string &k : order) {
            t_atom_long v = -1;
            EXPECT_EQ(dictionary_getlong(d, K(k.c_str()), &v), 0);
            // Each value is the number in its key: substr(2) drops "sz", so "sz17" must hold 17.
            // The exception is "sz0", which was stored again with 200.
            EXPECT_EQ(v, k == "sz0" ? 200 : std::stol(k.substr(2)));
        }
        t_atom_long v = -1;
        EXPECT_EQ(dictionary_getlong(d, K("szmissing"), &v), -1);
        // Storing after the table order was asked for goes on as before.
        EXPECT_EQ(dictionary_appendlong(d, K("szlate"), 7), 0);
        order.push_back("szlate");
        EXPECT_EQ(ordered_keys(d), order);
        EXPECT_EQ(table_keys(d), expected_table_order(order));
    }
}

// Lookups agree with the keys stored, through every way keys come and go:
// storing, deleting, chucking, clearing, and replacing the contents from text.
TEST(DictionarySizes, LookupsFindExactlyTheKeysStoredThroughEveryChange) {
    // The pool holds many more symbols than are ever stored, so the lookups are also tried on keys
    // that must not be found.
    std::vector<symbol *> pool;
    for (int i = 0; i < 300; ++i) pool.push_back(K(("lk" + std::to_string(i)).c_str()));
    for (int n : {12, 40}) {  // without and with the entry table
        SCOPED_TRACE(n);
        dict_holder d;
        std::vector<symbol *> held;
        // This compares the dictionary with held, the test's own record of what should be inside,
        // over the whole pool. Both are captured by reference, so held must be brought up to date
        // before each call. The ASSERT leaves just the lambda, so the later steps still run after
        // a failure.
        const auto agree = [&](const char *step) {
            for (symbol *k : pool) {
                const bool in = std::find(held.begin(), held.end(), k) != held.end();
                ASSERT_EQ(dictionary_hasentry(d, k), in ? 1 : 0) << step << ": " << k->name;
            }
        };
        for (int i = 0; i < n; ++i) {
            // A stride of 7 spreads the stored keys through the pool, with absent keys between
            // them. The largest index is 39 * 7 = 273, which stays within the 300 symbols.
            dictionary_appendlong(d, pool[static_cast<size_t>(i * 7)], i);
            held.push_back(pool[static_cast<size_t>(i * 7)]);
        }
        agree("stored");
        dictionary_deleteentry(d, held[3]);
        dictionary_chuckentry(d, held[5]);
        // Index 5 is erased before index 3, because erasing 3 first would move the later elements
        // down and the second erase would remove the wrong key. Both dictionary calls come earlier
        // since they still read held at its old positions.
        held.erase(held.begin() + 5);
        held.erase(held.begin() + 3);
        agree("deleted");
        dictionary_clear(d);
        held.clear();
        agree("cleared");
        // pool[1] is not on the stride of 7, so this key is new to the dictionary, and the keys
        // from before the clear must stay absent.
        dictionary_appendlong(d, pool[1], 1);
        held.push_back(pool[1]);
        agree("stored after clearing");
        // Reading from text replaces the contents and does not add to them: "lk1", stored just
        // above, must be gone, and held becomes exactly the three keys of the text.
        ASSERT_EQ(dictionary_deserializeblob(d, 0, R"({"lk2": 2, "lk250": 3, "lk299": [1, 2]})"), 0);
        held = {pool[2], pool[250], pool[299]};
        agree("read from text");
    }
}

// The first transaction lock of a dictionary is made by whichever thread
// comes first: threads racing to it all end up holding the same lock.
TEST(DictionarySizes, FirstTransactionLocksRacingShareOneLock) {
    // The first lock happens once in a dictionary's life, so each round parses a fresh one to give
    // the threads another chance to meet at that moment.
    for (int round = 0; round < 20; ++round) {
        t_jsonreader *r = jsonreader_new();
        atom result{};
        ASSERT_EQ(jsonreader_parse(r, "{\"a\": 1}", &result), 0);
        object_free(r);
        dict_holder d(reinterpret_cast<t_dictionary *>(result.value.w_obj));
        // These are plain variables on purpose, guarded by nothing but the transaction lock. If
        // two threads ever held different locks they could be inside together, and most would
        // reach 2.
        long inside = 0, most = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    ASSERT_EQ(dictionary_transaction_lock(d), 0);
                    // The increment and the decrement both happen while the lock is held, so with
                    // one shared lock inside goes from 0 to 1 and back, and most never passes 1.
                    most = std::max(most, ++inside);
                    --inside;
                    dictionary_transaction_unlock(d);
                }
            });
        for (auto &t : threads) t.join();
        // most is read after the joins, when no other thread can still be writing it.
        EXPECT_EQ(most, 1);
    }
}

// A dictionary made with its locking off, as the JSON reader makes them,
// can still be locked: by a transaction, or by switching locking back on
// and sharing it between threads.
TEST(DictionarySizes, AnUnlockedDictionaryLocksWhenAsked) {
    t_jsonreader *r = jsonreader_new();
    atom result{};
    ASSERT_EQ(jsonreader_parse(r, "{\"a\": 1}", &result), 0);
    // The parsed dictionary does not depend on its reader: the reader is freed here and the
    // dictionary goes on being used.
    object_free(r);
    ASSERT_EQ(result.type, ATOM_OBJ);
    dict_holder d(reinterpret_cast<t_dictionary *>(result.value.w_obj));
    EXPECT_EQ(dictionary_transaction_lock(d), 0);
    // The same thread takes the lock a second time without blocking, and each lock is matched by
    // one unlock below.
    EXPECT_EQ(dictionary_transaction_lock(d), 0);  // recursive
    EXPECT_EQ(dictionary_transaction_unlock(d), 0);
    EXPECT_EQ(dictionary_transaction_unlock(d), 0);
    // The method comes back as a generic function pointer and must be cast to its true signature
    // before the call. Going through void (*)() avoids the warning some compilers give for casts
    // between unlike function types.
    auto ro = reinterpret_cast<long (*)(t_dictionary *, long)>(
        reinterpret_cast<void (*)()>(object_method_direct_getmethod(Ob(d.d), K("readonly"))));
    // Passing 0 switches locking on and passing 1 switches it off. This has to happen before the
    // threads start, since they share the dictionary without any lock of their own.
    EXPECT_EQ(ro(d, 0), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            // The thread number is part of the key, as in "u2_17", so no two threads store the
            // same one. The count must therefore be the parsed "a" plus 4 * 50, which is 201; a
            // smaller number means a store was lost.
            for (int i = 0; i < 50; ++i)
                dictionary_appendlong(d, K(("u" + std::to_string(t) + "_" + std::to_string(i)).c_str()), i);
        });
    for (auto &th : threads) th.join();
    EXPECT_EQ(dictionary_getentrycount(d), 1 + 4 * 50);
    EXPECT_EQ(table_keys(d).size(), 1u + 4 * 50);
}

TEST(DictionaryOwnership, ValuesAreFreedAsTheirFlagsSay) {
    // take() hands over the ids freed so far and empties the record, so this call drops anything
    // left by earlier tests.
    probes_freed().take();
    probe *owned = make_probe(1), *ref = make_probe(2), *data = make_probe(3), *repl = make_probe(4);
    {
        dict_holder d;
        dictionary_appendobject(d, K("o"), Ob(owned));
        // Flag 1 stores a reference and flag 2 stores data the caller keeps. The dictionary frees
        // neither, while the plain store above passes ownership to it.
        dictionary_appendobject_flags(d, K("r"), Ob(ref), 1);
        dictionary_appendobject_flags(d, K("t"), Ob(data), 2);
        dictionary_appendlong(d, K("o"), 0);  // replacing an owned value frees it
        dictionary_appendlong(d, K("r"), 0);
        dictionary_appendlong(d, K("t"), 0);
        EXPECT_EQ(probes_freed().take(), std::vector<long>{1});

        dictionary_appendobject(d, K("x"), Ob(repl));
        // The old and the new value are the same pointer here. A store that freed the old value
        // without comparing the two would leave the entry pointing at freed memory.
        dictionary_appendobject(d, K("x"), Ob(repl));  // the same object again stays alive
        EXPECT_TRUE(probes_freed().take().empty());
        object *got = nullptr;
        EXPECT_EQ(dictionary_getobject(d, K("x"), &got), 0);
        EXPECT_EQ(got, Ob(repl));
        // Reading a field proves that the probe is still alive, where comparing pointers alone
        // would not.
        EXPECT_EQ(reinterpret_cast<probe *>(got)->id, 4);
    }
    EXPECT_EQ(probes_freed().take(), std::vector<long>{4});  // freed once, with the dictionary
    // The dictionary is already gone, and these two were stored without ownership, so freeing them
    // falls to the test.
    object_free(ref);
    object_free(data);
    probes_freed().take();
}

TEST(DictionaryOwnership, DeleteFreesChuckHandsOverClearFrees) {
    probes_freed().take();
    probe *a = make_probe(11), *b = make_probe(12), *c = make_probe(13);
    dict_holder d;
    dictionary_appendobject(d, K("a"), Ob(a));
    dictionary_appendobject(d, K("b"), Ob(b));
    dictionary_appendobject(d, K("c"), Ob(c));
    EXPECT_EQ(dictionary_deleteentry(d, K("a")), 0);
    EXPECT_EQ(probes_freed().take(), std::vector<long>{11});
    // Chucking removes the entry but leaves its value alive, so the caller has to free it. A
    // second chuck finds no entry and answers -1.
    EXPECT_EQ(dictionary_chuckentry(d, K("b")), 0);
    EXPECT_EQ(dictionary_chuckentry(d, K("b")), -1);
    EXPECT_FALSE(dictionary_hasentry(d, K("b")));
    EXPECT_TRUE(probes_freed().take().empty());
    object_free(b);
    // This drops id 12, freed by the test itself, so that the record after the clear shows just
    // what the dictionary freed.
    probes_freed().take();
    dictionary_clear(d);
    EXPECT_EQ(probes_freed().take(), std::vector<long>{13});
}

TEST(DictionaryOwnership, MemoryBlocksAreFreedWithSysmem) {
    dict_holder d;
    void *block = sysmem_newptr(64);
    // Flag 4 marks the value as a sysmem block and not an object, so it must be released as memory
    // and never be treated as something with a class.
    EXPECT_EQ(dictionary_appendobject_flags(d, K("m"), Ob(block), 4), 0);
    void *kept = sysmem_newptr(64);
    EXPECT_EQ(dictionary_appendobject_flags(d, K("k"), Ob(kept), 4 | 2), 0);
    dictionary_deleteentry(d, K("m"));  // freed with sysmem_freeptr (ASan checks the pairing)
    dictionary_deleteentry(d, K("k"));
    sysmem_freeptr(kept);  // bit 2 wins: still ours
}

TEST(DictionaryOwnership, CloneFlagStoresAClone) {
    probes_freed().take();
    t_atomarray *arr = atomarray_new(0, nullptr);
    atom two[2] = {qor::test::L(1), qor::test::L(2)};
    atomarray_setatoms(arr, 2, two);
    probe *p = make_probe(21);
    {
        dict_holder d;
        // With the clone flag the dictionary keeps a copy of its own, so arr still belongs to the
        // test and is freed at the end.
        EXPECT_EQ(dictionary_appendobject_flags(d, K("arr"), Ob(arr), 0x2000), 0);
        object *got = nullptr;
        EXPECT_EQ(dictionary_getatomarray(d, K("arr"), &got), 0);
        EXPECT_NE(got, Ob(arr));
        EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(got)), 2);

        // Without a clone the object is kept as a reference.
        EXPECT_EQ(dictionary_appendobject_flags(d, K("p"), Ob(p), 0x2000), 0);
        EXPECT_EQ(dictionary_getobject(d, K("p"), &got), 0);
        EXPECT_EQ(got, Ob(p));
    }
    // The dictionary has been destroyed by now, so an empty record shows that the probe was held
    // as a reference. Had it been owned, id 21 would appear here.
    EXPECT_TRUE(probes_freed().take().empty());
    object_free(arr);
    object_free(p);
    probes_freed().take();
}

TEST(DictionaryStore, WrongClassesAndNullsAreRefused) {
    dict_holder d;
    t_dictionary *inner = dictionary_new();
    // A refused store must leave the object with the caller and unharmed, because inner is stored
    // successfully under the same key a few lines on.
    EXPECT_EQ(dictionary_appendatomarray(d, K("a"), Ob(inner)), -1);
    EXPECT_EQ(dictionary_appendatomarray(d, K("a"), nullptr), -1);
    EXPECT_FALSE(dictionary_hasentry(d, K("a")));
    EXPECT_EQ(dictionary_appenddictionary(d, K("a"), Ob(inner)), 0);
    EXPECT_EQ(dictionary_entryisdictionary(d, K("a")), 1);
    EXPECT_EQ(dictionary_appendatom_flags(d, K("n"), nullptr, 0), -1);
    EXPECT_EQ(dictionary_hasentry(nullptr, K("a")), 0);
    // One entry in total confirms that the refused stores left nothing behind, not even an empty
    // entry.
    EXPECT_EQ(dictionary_getentrycount(d), 1);
}

TEST(DictionaryRead, NumbersFromEveryKind) {
    using qor::test::F;
    using qor::test::L;
    using qor::test::S;
    probe *p = make_probe(31);
    struct row {
        atom value;
        t_atom_long as_long;
        double as_float;
        // This says whether reading the value should post a "bad number" message. Text with a
        // leading number, such as "12abc", is accepted quietly, while "abc" reads as 0 with a
        // warning.
        bool warns;
    };
    // Floats lose their fraction toward zero, so -2.7 gives -2 and not -3. Text is converted with
    // single precision, so "0.1" yields 0.1f widened to double. An object reads as zero and still
    // counts as success.
    const row rows[] = {
        {L(7), 7, 7.0, false},
        {F(-2.7), -2, -2.7, false},
        {F(2.9), 2, 2.9, false},
        // Beyond the integers: what an atom's own conversion gives, no
        // undefined conversion.
        {F(5e55), INT64_MIN, 5e55, false},
        {S("12abc"), 12, 12.0, false},
        {S("abc"), 0, 0.0, true},
        {S("0.1"), 0, static_cast<double>(0.1f), false},
        {qor::test::O(p), 0, 0.0, false},
    };
    dict_holder d;
    for (const row &r : rows) {
        dictionary_appendobject_flags(d, K("v"), nullptr, 1);
        // The same key is reused for each row, and flag 1 keeps the probe in the last row from
        // becoming the dictionary's property.
        dictionary_appendatom_flags(d, K("v"), &r.value, 1);
        // The starting values of 99 match no row, so a read that left its output untouched would
        // be noticed.
        t_atom_long l = 99;
        double f = 99.0;
        long rl = 0, rf = 0;
        // posts_of collects what is posted while the callback runs. The results are kept in
        // variables outside it so they can be checked once the text is known.
        std::string out = posts_of([&] {
            rl = dictionary_getlong(d, K("v"), &l);
            rf = dictionary_getfloat(d, K("v"), &f);
        });
        EXPECT_EQ(rl, 0);
        EXPECT_EQ(rf, 0);
        EXPECT_EQ(l, r.as_long);
        EXPECT_DOUBLE_EQ(f, r.as_float);
        EXPECT_EQ(out.find(": bad number") != std::string::npos, r.warns) << out;
        if (r.warns) {
            EXPECT_NE(out.find("abc: bad number"), std::string::npos);
        }
    }
    double f = 0;
    // This also replaces the last reference to the probe, which is freed below while the
    // dictionary still exists.
    dictionary_appendsym(d, K("v"), K("0.1"));
    dictionary_getfloat(d, K("v"), &f);
    // The tolerance is tight enough to tell single precision from double: 0.1f differs from 0.1 by
    // about 1.5e-9, far more than 1e-15.
    EXPECT_NEAR(f, 0.100000001490116, 1e-15);

    t_atom_long l = 99;
    double g = 99;
    EXPECT_EQ(dictionary_getlong(d, K("missing"), &l), -1);
    EXPECT_EQ(dictionary_getfloat(d, K("missing"), &g), -1);
    // The plain getters leave the output alone when the key is missing. The getdef forms write the
    // default, yet still return -1, so the caller can tell a default from a stored value.
    EXPECT_EQ(l, 99);
    EXPECT_EQ(g, 99);
    EXPECT_EQ(dictionary_getdeflong(d, K("missing"), &l, 5), -1);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(dictionary_getdeffloat(d, K("missing"), &g, 1.5), -1);
    EXPECT_EQ(g, 1.5);
    object_free(p);
    probes_freed().take();
}

TEST(DictionaryRead, SymbolsAndTexts) {
    dict_holder d;
    dictionary_appendlong(d, K("i"), 3);
    dictionary_appendsym(d, K("s"), K("hello"));
    symbol *s = K("unchanged");
    // A wrong type and a missing key both return -1 but differ in the output: an integer entry
    // sets the empty symbol, while a missing key leaves s as it was.
    EXPECT_EQ(dictionary_getsym(d, K("i"), &s), -1);
    EXPECT_EQ(s, K(""));
    s = K("unchanged");
    EXPECT_EQ(dictionary_getsym(d, K("missing"), &s), -1);
    EXPECT_EQ(s, K("unchanged"));
    EXPECT_EQ(dictionary_getdefsym(d, K("i"), &s, K("def")), -1);
    EXPECT_EQ(s, K("def"));
    EXPECT_EQ(dictionary_getsym(d, K("s"), &s), 0);
    EXPECT_EQ(s, K("hello"));

    using qor::test::T;
    // Each value reads as success, even the integer, which gives empty text. A dollar argument is
    // written with a single digit, so 4 becomes "$4" while 12 becomes "$0".
    const struct {
        atom value;
        const char *text;
    } rows[] = {
        {qor::test::L(3), ""},       {qor::test::S("hello"), "hello"}, {T(ATOM_SEMI), ";"},
        {T(ATOM_COMMA), ","},        {T(ATOM_DOLLAR, 4), "$4"},        {T(ATOM_DOLLAR, 12), "$0"},
    };
    for (const auto &r : rows) {
        dictionary_appendatom(d, K("t"), &r.value);
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(d, K("t"), &text), 0);
        EXPECT_STREQ(text, r.text);
    }
    atom ds{};
    ds.type = ATOM_DOLLSYM;
    ds.value.w_sym = K("name");
    dictionary_appendatom(d, K("t"), &ds);
    const char *text = nullptr;
    dictionary_getstring(d, K("t"), &text);
    EXPECT_STREQ(text, "$name");
    EXPECT_EQ(dictionary_getstring(d, K("missing"), &text), -1);
    EXPECT_EQ(dictionary_getdefstring(d, K("missing"), &text, "dflt"), -1);
    EXPECT_STREQ(text, "dflt");
}

TEST(DictionaryRead, StringValuesBecomeSymbolsWhenRead) {
    dict_holder d;
    dictionary_appendstring(d, K("s"), "some text");
    EXPECT_EQ(dictionary_entryisstring(d, K("s")), 1);
    EXPECT_EQ(dictionary_entryisstring(d, K("s")), 1);  // the test does not convert
    atom raw{};
    // getatom_ext hands out the entry as it is stored, an object atom, which makes it the way to
    // look at a string without converting it.
    EXPECT_EQ(dictionary_getatom_ext(d, K("s"), 0, &raw), 0);
    EXPECT_EQ(raw.type, ATOM_OBJ);

    atom a{};
    // This read changes the stored entry as well as the result: from here on it holds a symbol, so
    // it no longer counts as a string and getobject refuses it.
    EXPECT_EQ(dictionary_getatom(d, K("s"), &a), 0);
    EXPECT_EQ(a.type, ATOM_SYM);
    EXPECT_EQ(a.value.w_sym, K("some text"));
    EXPECT_EQ(dictionary_entryisstring(d, K("s")), 0);
    object *o = nullptr;
    EXPECT_EQ(dictionary_getobject(d, K("s"), &o), -1);
    EXPECT_EQ(o, nullptr);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, K("s"), &text), 0);
    EXPECT_STREQ(text, "some text");

    // Strings inside an owned atom array are converted too.
    t_string *in = string_new("inner");
    // The string goes into an array that the dictionary owns, so the test does not free it
    // afterwards.
    atom list[2] = {qor::test::L(1), qor::test::O(in)};
    dictionary_appendatoms(d, K("l"), 2, list);
    long n = 0;
    atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(d, K("l"), &n, &av), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(av[1].type, ATOM_SYM);
    EXPECT_EQ(av[1].value.w_sym, K("inner"));
}

TEST(DictionaryRead, ConvertingNeverFreesStringsTheDictionaryDoesNotOwn) {
    t_string *ref = string_new("borrowed");
    t_string *data = string_new("data");
    t_string *inlist = string_new("listed");
    {
        dict_holder d;
        dictionary_appendobject_flags(d, K("r"), Ob(ref), 1);
        dictionary_appendobject_flags(d, K("t"), Ob(data), 2);
        atom list[1] = {qor::test::O(inlist)};
        // The array is stored as a reference, so the string inside it stays the test's property
        // even though reading the list shows a symbol in its place.
        dictionary_appendatoms_flags(d, K("l"), 1, list, 1);

        symbol *s = nullptr;
        EXPECT_EQ(dictionary_getsym(d, K("r"), &s), 0);
        EXPECT_EQ(s, K("borrowed"));
        EXPECT_EQ(dictionary_getsym(d, K("t"), &s), 0);
        EXPECT_EQ(s, K("data"));
        long n = 0;
        atom *av = nullptr;
        EXPECT_EQ(dictionary_getatoms(d, K("l"), &n, &av), 0);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(av[0].value.w_sym, K("listed"));
        // The owners' strings are intact.
        EXPECT_STREQ(string_getptr(ref), "borrowed");
        EXPECT_STREQ(string_getptr(data), "data");
        EXPECT_STREQ(string_getptr(inlist), "listed");
    }
    // The dictionary is gone too by now. Being able to read the class and the text shows that
    // neither the conversion nor the destruction freed the string.
    EXPECT_EQ(object_classname(ref), K("string"));
    EXPECT_STREQ(string_getptr(ref), "borrowed");
    object_free(ref);
    object_free(data);
    object_free(inlist);
}

TEST(DictionaryRead, AtomsAreHandedOutOrCopied) {
    using qor::test::L;
    dict_holder d;
    atom five[5] = {L(1), L(2), L(3), L(4), L(5)};
    dictionary_appendatoms(d, K("five"), 5, five);
    dictionary_appendatoms(d, K("three"), 3, five);
    dictionary_appendatoms(d, K("empty"), 0, nullptr);
    dictionary_appendlong(d, K("i"), 9);

    long n = 0;
    atom *av = nullptr;
    object *arr = nullptr;
    EXPECT_EQ(dictionary_getatoms(d, K("three"), &n, &av), 0);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(dictionary_getatomarray(d, K("three"), &arr), 0);
    // getatoms returns the array's own storage and not a copy, so the caller must not free it and
    // must not rely on it once the entry changes.
    EXPECT_EQ(av, reinterpret_cast<t_atomarray *>(arr)->atoms);
    EXPECT_EQ(dictionary_entryisatomarray(d, K("three")), 1);
    EXPECT_EQ(dictionary_getatoms(d, K("i"), &n, &av), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(av->value.w_long, 9);
    atom before[1] = {L(0)};
    av = before;
    n = 7;
    // For a missing key the default pointer is handed over but n keeps its 7, so the caller has to
    // know the length of its own default.
    EXPECT_EQ(dictionary_getdefatoms(d, K("missing"), &n, &av, five), -1);
    EXPECT_EQ(av, five);
    EXPECT_EQ(n, 7);

    n = 0;
    av = nullptr;
    // Copying an empty list returns -1 and allocates nothing, so there is nothing to free
    // afterwards.
    EXPECT_EQ(dictionary_copyatoms(d, K("empty"), &n, &av), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(av, nullptr);

    atom buf[2] = {};
    // A nonzero n with a buffer is the room available on the way in and the number copied on the
    // way out. Two of the five atoms are copied, and cutting the list short still counts as
    // success.
    n = 2;
    av = buf;
    EXPECT_EQ(dictionary_copyatoms(d, K("five"), &n, &av), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(buf[1].value.w_long, 2);

    // A zero count with a null pointer asks copyatoms to allocate the result, which the caller
    // then frees with sysmem_freeptr.
    n = 0;
    av = nullptr;
    EXPECT_EQ(dictionary_copyatoms(d, K("five"), &n, &av), 0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(av[4].value.w_long, 5);
    sysmem_freeptr(av);

    // A copy converts without touching the stored string.
    dictionary_appendstring(d, K("s"), "copied");
    n = 0;
    av = nullptr;
    EXPECT_EQ(dictionary_copyatoms(d, K("s"), &n, &av), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(av[0].value.w_sym, K("copied"));
    sysmem_freeptr(av);
    EXPECT_EQ(dictionary_entryisstring(d, K("s")), 1);
}

TEST(DictionaryKeyPath, NestedValuesIndicesAndErrors) {
    using qor::test::L;
    dict_holder d;
    t_dictionary *a = dictionary_new();
    dictionary_appendlong(a, K("b"), 42);
    dictionary_appenddictionary(d, K("a"), Ob(a));
    atom three[3] = {L(10), L(20), L(30)};
    dictionary_appendatoms(d, K("list"), 3, three);
    t_dictionary *e0 = dictionary_new();
    t_dictionary *e1 = dictionary_new();
    dictionary_appendsym(e1, K("name"), K("second"));
    // e0 stays empty and just e1 has "name", so reading "arr[1]::name" succeeds only if the index
    // picks the second dictionary.
    atom two[2] = {qor::test::O(e0), qor::test::O(e1)};
    dictionary_appendatoms(d, K("arr"), 2, two);
    dictionary_appendlong(d, K("plain"), 5);

    // An index past the end is treated by position: as the last step, "list[9]" succeeds with no
    // atoms, but in the middle, "arr[2]::name" is an error with a message. A plain missing last
    // key fails without any text. "list[-1]" gives the last atom, 30.
    const struct {
        const char *path;
        long result;
        long count;
        t_atom_long first;  // the first atom's integer, when count > 0
        const char *error;
    } rows[] = {
        {"a::b", 0, 1, 42, ""},
        {"list[1]", 0, 1, 20, ""},
        {"list[-1]", 0, 1, 30, ""},
        {"list[9]", 0, 0, 0, ""},
        {"plain", 0, 1, 5, ""},
        {"missing", -1, -7, 0, ""},
        {"x::y", -1, -7, 0, "no dictionary named x, cannot get value"},
        {"arr[2]::name", -1, -7, 0, "index 2 out of range for dictionary named arr"},
        {"list[0]::b", -1, -7, 0, "index 0 for dictionary named list is not itself a dictionary"},
        {"plain::b", -1, -7, 0, "no dictionary named plain, cannot get value"},
    };
    for (const auto &r : rows) {
        char err[256] = "";
        // The -7 expected in the failing rows is this starting value, which shows that a failed
        // lookup leaves the count untouched.
        long n = -7;
        atom *av = nullptr;
        EXPECT_EQ(dictionary_get_ex(d, K(r.path), &n, &av, err), r.result) << r.path;
        EXPECT_EQ(n, r.count) << r.path;
        EXPECT_STREQ(err, r.error) << r.path;
        if (r.count > 0) {
            ASSERT_NE(av, nullptr);
            EXPECT_EQ(av[0].value.w_long, r.first) << r.path;
        }
        if (r.count == 0) {
            EXPECT_EQ(av, nullptr) << r.path;
        }
    }
    long n = 0;
    atom *av = nullptr;
    // The error buffer is optional: null is accepted here.
    EXPECT_EQ(dictionary_get_ex(d, K("arr[1]::name"), &n, &av, nullptr), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(av[0].value.w_sym, K("second"));
    // Without an index an atom-array value comes back as one object atom.
    EXPECT_EQ(dictionary_get_ex(d, K("list"), &n, &av, nullptr), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(av[0].type, ATOM_OBJ);
}

struct attr_thing {
    // The object header has to be the first member, so that a pointer to the struct is also a
    // valid object pointer.
    object ob;
    t_atom_long l;
    t_atom_long fixed[3];
};

qorclass *attr_thing_class() {
    // A static local is initialised once, so the class is built and registered a single time
    // however often the function is called.
    static qorclass *c = [] {
        qorclass *k = class_new("dict_attr_thing", nullptr, nullptr, sizeof(attr_thing), nullptr, 0);
        // With no getter or setter given, the attribute is read and written straight at this byte
        // offset in the struct. The offset and the type name must therefore match the field.
        class_addattr(k, attr_offset_new("l", K("long"), 0, nullptr, nullptr, offsetof(attr_thing, l)));
        // The 0 before the offset means that no field holds a varying count, so all three elements
        // are used each time.
        class_addattr(k, attr_offset_array_new("fixed", K("long"), 3, 0, nullptr, nullptr, 0,
                                               offsetof(attr_thing, fixed)));
        class_register(K("nobox"), k);
        return k;
    }();
    return c;
}

TEST(DictionaryAttributes, StoreAndRestoreAttributeValues) {
    auto *x = static_cast<attr_thing *>(object_alloc(attr_thing_class()));
    x->l = 7;
    x->fixed[0] = 1, x->fixed[1] = 2, x->fixed[2] = 3;
    dict_holder d;
    EXPECT_EQ(dictionary_appendattribute(d, K("l"), K("l"), Ob(x)), 0);
    EXPECT_EQ(dictionary_appendattribute(d, K("fixed"), K("fixed"), Ob(x)), 0);
    // An unknown attribute is refused before anything is stored, so no empty entry appears under
    // the key.
    EXPECT_EQ(dictionary_appendattribute(d, K("nope"), K("nope"), Ob(x)), -1);
    EXPECT_FALSE(dictionary_hasentry(d, K("nope")));
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d, K("l"), &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(dictionary_entryisatomarray(d, K("fixed")), 1);

    // The entries now differ from the fields of x, so the checks after the restore cannot pass on
    // the old values.
    dictionary_appendlong(d, K("l"), 11);
    atom three[3] = {qor::test::L(4), qor::test::L(5), qor::test::L(6)};
    dictionary_appendatoms(d, K("fixed"), 3, three);
    EXPECT_EQ(dictionary_getattribute(d, K("l"), K("l"), Ob(x)), 0);
    EXPECT_EQ(dictionary_getattribute(d, K("fixed"), K("fixed"), Ob(x)), 0);
    EXPECT_EQ(x->l, 11);
    EXPECT_EQ(x->fixed[2], 6);

    // A missing key falls back to the class prototype.
    EXPECT_EQ(dictionary_getattribute(d, K("other"), K("l"), Ob(x)), -1);
    t_dictionary *proto = dictionary_prototypefromclass(attr_thing_class());
    ASSERT_NE(proto, nullptr);
    // Each call returns the same prototype dictionary, so what is stored in it persists for the
    // class. That is why "other" is deleted again before the test ends.
    EXPECT_EQ(dictionary_prototypefromclass(attr_thing_class()), proto);
    dictionary_appendlong(proto, K("other"), 99);
    // A null dictionary goes directly to the prototype: its 99 is written to attribute "l",
    // although the key is called "other".
    EXPECT_EQ(dictionary_getattribute(nullptr, K("other"), K("l"), Ob(x)), 0);
    EXPECT_EQ(x->l, 99);
    dictionary_deleteentry(proto, K("other"));
    EXPECT_EQ(dictionary_getattribute(d, K("l"), K("l"), nullptr), -1);
    object_free(x);
}

TEST(DictionaryWalk, FunallRunsInOrderAndMayReenter) {
    dict_holder d;
    // The keys are stored in reverse alphabetical order, so a walk that sorted them would be
    // caught.
    dictionary_appendlong(d, K("z"), 1);
    dictionary_appendlong(d, K("m"), 2);
    dictionary_appendlong(d, K("a"), 3);
    struct ctx {
        // The callback has no captures, since it is passed as a plain function pointer. Whatever
        // it needs travels through this struct and the void * argument.
        t_dictionary *d;
        std::vector<std::string> seen;
    } c{d, {}};
    dictionary_funall(
        d,
        [](t_dictionary_entry *e, void *arg) {
            auto *c = static_cast<ctx *>(arg);
            t_atom_long v = 0;
            dictionary_getlong(c->d, dictionary_entry_getkey(e), &v);  // re-enters the lock
            atom a{};
            dictionary_entry_getvalue(e, &a);
            EXPECT_EQ(a.value.w_long, v);
            c->seen.push_back(std::string(dictionary_entry_getkey(e)->name) + std::to_string(v));
        },
        &c);
    EXPECT_EQ(c.seen, (std::vector<std::string>{"z1", "m2", "a3"}));
}

// A funall callback may change the dictionary it walks: deleted entries (and
// their owned values) go at once, the walk never steps on a freed entry (the
// sanitizer build checks that), and entries stored during the walk are met.
TEST(DictionaryWalk, CallbacksMayDeleteClearAndStore) {
    struct change_case {
        const char *name;
        // These are plain function pointers too, so a change works just from the dictionary and
        // the key it is given.
        void (*change)(t_dictionary *d, symbol *at);  // called at every entry
        // The keys in the order the walk met them, then the keys left afterwards. A key may appear
        // twice in the first list if it was deleted and stored again on the way.
        std::vector<std::string> seen;
        std::vector<std::string> after;
        std::vector<long> freed;  // probes freed by the walk
    };
    const std::vector<change_case> cases = {
        {"delete the current entry",
         [](t_dictionary *d, symbol *at) { dictionary_deleteentry(d, at); },
         {"a", "b", "c"}, {}, {1, 2, 3}},
        {"delete the next entry",
         [](t_dictionary *d, symbol *at) {
             if (at == K("a")) dictionary_deleteentry(d, K("b"));
         },
         {"a", "c"}, {"a", "c"}, {2}},
        {"chuck the next entry, keeping its value",
         [](t_dictionary *d, symbol *at) {
             if (at != K("a")) return;
             atom taken{};
             // The value has to be fetched before the chuck, because afterwards the dictionary no
             // longer leads to it and the object could not be freed.
             dictionary_getatom(d, K("b"), &taken);
             dictionary_chuckentry(d, K("b"));
             object_free(taken.value.w_obj);  // the value was handed back: freed here, once
         },
         {"a", "c"}, {"a", "c"}, {2}},
        {"clear at the first entry",
         [](t_dictionary *d, symbol *at) {
             // Clearing removes the entry being visited along with the rest, so the walk has to
             // end here without touching "b" or "c".
             if (at == K("a")) dictionary_clear(d);
         },
         {"a"}, {}, {1, 2, 3}},
        {"store a new key and delete it again",
         [](t_dictionary *d, symbol *at) {
             // The new key goes to the end, so the walk reaches it last, and there it deletes
             // itself. Nothing is freed because its value is an integer and the three probes stay.
             if (at == K("a")) dictionary_appendlong(d, K("z"), 9);
             if (at == K("z")) dictionary_deleteentry(d, K("z"));
         },
         {"a", "b", "c", "z"}, {"a", "b", "c"}, {}},
        {"delete and store the same key again",
         [](t_dictionary *d, symbol *at) {
             // At "b" the walk is already past "a". Deleting it frees probe 1, and storing it
             // again puts it after "c", where it is met a second time.
             if (at == K("b")) {
                 dictionary_deleteentry(d, K("a"));
                 dictionary_appendlong(d, K("a"), 5);
             }
         },
         {"a", "b", "c", "a"}, {"b", "c", "a"}, {1}},
    };
    for (const change_case &c : cases) {
        SCOPED_TRACE(c.name);
        dict_holder d;
        probes_freed().take();
        for (long id = 1; id <= 3; ++id) {
            atom v = O(make_probe(id));
            // The ids 1, 2 and 3 become the keys "a", "b" and "c", so id 2 in a freed list means
            // the value of "b".
            dictionary_appendatom(d, K(std::string(1, static_cast<char>('a' + id - 1)).c_str()), &v);
        }
        struct ctx {
            const change_case *c;
            t_dictionary *d;
            std::vector<std::string> seen;
        } x{&c, d, {}};
        dictionary_funall(
            d,
            [](t_dictionary_entry *e, void *arg) {
                auto *x = static_cast<ctx *>(arg);
                symbol *key = dictionary_entry_getkey(e);
                x->seen.emplace_back(key->name);
                x->c->change(x->d, key);
            },
            &x);
        EXPECT_EQ(x.seen, c.seen);
        EXPECT_EQ(ordered_keys(d), c.after);
        EXPECT_EQ(dictionary_getentrycount(d), static_cast<t_atom_long>(c.after.size()));
        // This is checked while the dictionary still exists, so probes freed later by its
        // destruction do not count. The ids are compared in the order they were freed.
        EXPECT_EQ(probes_freed().take(), c.freed);
    }
}

TEST(DictionaryThreads, ConcurrentStoresAndReadsKeepEveryEntry) {
    dict_holder d;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 400; ++i) {
                std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                dictionary_appendlong(d, K(key.c_str()), i);
                // All threads fight over this one key, which adds a single entry however often it
                // is replaced. Its value is not checked because it depends on which thread came
                // last.
                dictionary_appendlong(d, K("shared"), i);
                t_atom_long v = -1;
                EXPECT_EQ(dictionary_getlong(d, K(key.c_str()), &v), 0);
                EXPECT_EQ(v, i);
            }
        });
    for (auto &th : threads) th.join();
    // Each thread adds 400 keys of its own and they share one more, giving 1601. The two checks
    // below ask for the same number in store order and in table order.
    EXPECT_EQ(dictionary_getentrycount(d), 4 * 400 + 1);
    EXPECT_EQ(ordered_keys(d).size(), 4u * 400 + 1);
    EXPECT_EQ(table_keys(d).size(), 4u * 400 + 1);
}

// dictionary_clone_to_existing in the (source, destination) form of the other copies.
long clone_into(t_dictionary *src, t_dictionary *dst) { return dictionary_clone_to_existing(src, dst, 0); }

// Two threads copying A into B and B into A at the same time, in every form:
// each copy holds one of the two locks at a time, so neither waits for the
// other for ever.
TEST(DictionaryCopyInto, OppositeCopiesAtOnceFinish) {
    dict_holder a, b;
    for (int i = 0; i < 20; ++i) {
        dictionary_appendlong(a, K(("a" + std::to_string(i)).c_str()), i);
        dictionary_appendstring(b, K(("b" + std::to_string(i)).c_str()), "text");
    }
    using copy_fn = long (*)(t_dictionary *, t_dictionary *);
    // All forms are brought to one signature with the source first. copyunique takes its
    // destination first, so a small lambda swaps the arguments.
    const copy_fn forms[] = {
        dictionary_copy_to_existing,
        dictionary_merge_to_existing,
        dictionary_copy_nonunique_to_existing,
        clone_into,
        [](t_dictionary *src, t_dictionary *dst) { return dictionary_copyunique(dst, src); },
    };
    t_dictionary *ends[] = {a, b};
    qor::test::run_unless_stuck(2, std::chrono::seconds(60), "copies in opposite directions", [&](int i) {
        // Worker 0 copies a into b while worker 1 copies b into a, and 3000 rounds give each of
        // the five forms 600 turns. The contents are not compared; the point is that both workers
        // finish within the time limit.
        for (int round = 0; round < 3000; ++round) forms[round % 5](ends[i], ends[1 - i]);
    });
}

TEST(DictionaryClass, DirectMethodsAndSwitchingLockingOff) {
    dict_holder d;
    EXPECT_EQ(object_classname(d.d), K("dictionary"));
    method m = object_method_direct_getmethod(Ob(d.d), K("readonly"));
    ASSERT_NE(m, nullptr);
    auto ro = reinterpret_cast<long (*)(t_dictionary *, long)>(reinterpret_cast<void (*)()>(m));
    EXPECT_EQ(ro(d, 1), 0);
    // A thousand stores take the table through its growth while locking is off, which must not
    // change the result.
    for (int i = 0; i < 1000; ++i) dictionary_appendlong(d, K(("ro" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(dictionary_getentrycount(d), 1000);
    // A transaction can still be taken with locking off, and it must be released before locking is
    // switched back on below.
    EXPECT_EQ(dictionary_transaction_lock(d), 0);
    EXPECT_EQ(dictionary_transaction_unlock(d), 0);
    EXPECT_EQ(ro(d, 0), 0);
    dictionary_deleteentry(d, K("ro5"));
    EXPECT_EQ(dictionary_getentrycount(d), 999);
    // Both classes are looked up by name in the "nobox" namespace, the entries' class as well as
    // the dictionary's own.
    EXPECT_NE(class_findbyname(K("nobox"), K("dictionary"), nullptr), nullptr);
    EXPECT_NE(class_findbyname(K("nobox"), K("dictionary_entry"), nullptr), nullptr);
}

}  // namespace
