// Hash tables: slots, stores and their ownership rules, notifications, walks,
// resizing, cloning and the statistics print.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "race.h"
#include "qor/qor.h"

namespace {

using qor::test::as_method;
using qor::test::make_probe;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::probes_freed;
using qor::test::race_rounds;

// gensym hands back the same symbol for the same text, so the tests can call S("k") anew each time
// and compare keys by pointer.
symbol *S(const char *s) { return gensym(s); }
// Values go into a table as the probe's ob member. Other tests cast such a value straight back to
// probe, which holds only while ob sits at the start of the struct.
object *O(probe *p) { return &p->ob; }

// Runs the print inside posts_of and returns the text it posted, so a test can compare whole
// lines. A null table gives an empty string.
std::string print_of(t_hashtab *t) {
    return posts_of([&] { hashtab_print(t); });
}

// The "using %d out of %d slots" line tells the slot count.
long slotcount_of(t_hashtab *t) {
    std::string text = print_of(t);
    // " out of " is eight characters long, so at + 8 is the first digit of the slot count, and
    // stol stops at the blank before "slots". Without that line, as for a null table, the answer
    // is -1.
    size_t at = text.find(" out of ");
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 8));
}

TEST(HashtabCreate, SlotCountsAreOdd) {
    struct Case {
        long asked, made;
    };
    // Zero and negative requests fall back to 59 slots, an even request goes up to the next odd
    // number (10 makes 11), and an odd one is taken as it is, even 1.
    for (const Case &c : {Case{0, 59}, Case{-3, 59}, Case{10, 11}, Case{13, 13}, Case{1, 1}}) {
        t_hashtab *t = hashtab_new(c.asked);
        EXPECT_EQ(slotcount_of(t), c.made) << c.asked;
        freeobject(reinterpret_cast<object *>(t));
    }
}

TEST(HashtabPrint, StatisticsLines) {
    t_hashtab *t = hashtab_new(1);
    // With a single slot all three keys collide, which fixes every number in the print: one used
    // slot, an average of 3 / 1 and a maximum of 3.
    for (const char *k : {"a", "b", "c"}) hashtab_storelong(t, S(k), 1);
    EXPECT_EQ(print_of(t),
              "slot[0] contains 3 entries\n"
              "total size is 3 entries\n"
              "using 1 out of 1 slots\n"
              "average entries per non-empty slot is 3.000000\n"
              "maximum entries in a slot is 3\n");
    freeobject(reinterpret_cast<object *>(t));

    // Three slots: the null key lives in slot 0; the others by address.
    t = hashtab_new(3);
    symbol *keys[] = {nullptr, S("print_one"), S("print_two"), S("print_three")};
    long per_slot[3] = {};
    for (symbol *k : keys) {
        hashtab_storelong(t, k, 1);
        // Repeats the table's own choice of slot, the symbol's address modulo the slot count.
        // Addresses can differ from one run of the program to the next, so the expected text has
        // to be worked out here and can't be a constant.
        ++per_slot[k ? reinterpret_cast<uintptr_t>(k) % 3 : 0];
    }
    std::string expect;
    long used = 0, most = 0;
    for (int i = 0; i < 3; ++i) {
        // An empty slot gets no line of its own in the print and doesn't count as used.
        if (!per_slot[i]) continue;
        expect += "slot[" + std::to_string(i) + "] contains " + std::to_string(per_slot[i]) + " entries\n";
        ++used;
        most = std::max(most, per_slot[i]);
    }
    char avg[64];
    // The average is taken over used slots only: four entries in two used slots print as 2.000000,
    // whatever the third slot would add.
    std::snprintf(avg, sizeof avg, "%f", 4.0 / static_cast<double>(used));
    expect += "total size is 4 entries\nusing " + std::to_string(used) + " out of 3 slots\n" +
              "average entries per non-empty slot is " + avg + "\nmaximum entries in a slot is " +
              std::to_string(most) + "\n";
    EXPECT_EQ(print_of(t), expect);
    freeobject(reinterpret_cast<object *>(t));
    EXPECT_EQ(print_of(nullptr), "");
}

// The flags of the entry being replaced, together with the table's flags, decide what happens to
// the old value. The second store passes 0 in each row, so its flags play no part in the outcome.
TEST(HashtabStore, ReplacingReleasesTheOldValueByFlags) {
    struct Case {
        const char *what;
        long tableflags, first, second;  // the flags of the first and second store
        bool first_destructor_runs;      // freed with freeobject on replacement
        bool first_stays;                // still valid afterwards
    };
    const Case cases[] = {
        {"owned object", 0, 0, 0, true, false},
        {"plain data", 0, OWNFLAG_DATA, 0, false, true},
        {"kept", 0, OWNFLAG_KEEP, 0, false, true},
        {"kept by the table", OWNFLAG_KEEP, 0, 0, false, true},
        {"memory block", 0, OWNFLAG_MEMORY, 0, false, false},
        {"kept memory block", 0, OWNFLAG_KEEP | OWNFLAG_MEMORY, 0, false, true},
    };
    for (const Case &c : cases) {
        // The record of freed probes is shared between tests, and take() empties it as it reads.
        // Draining it first keeps earlier frees out of the counts below.
        probes_freed().take();
        t_hashtab *t = hashtab_new(0);
        hashtab_flags(t, c.tableflags);
        probe *first = make_probe(1), *second = make_probe(2);
        EXPECT_EQ(hashtab_storeflags(t, S("k"), O(first), c.first), 0);
        EXPECT_EQ(hashtab_storeflags(t, S("k"), O(second), c.second), 0);
        // In the "memory block" row the first probe is released too, but as raw memory, so its
        // destructor doesn't run and no id is recorded.
        EXPECT_EQ(probes_freed().take(), c.first_destructor_runs ? std::vector<long>{1} : std::vector<long>{})
            << c.what;
        object *v = nullptr;
        hashtab_lookup(t, S("k"), &v);
        EXPECT_EQ(v, O(second)) << c.what;
        EXPECT_EQ(hashtab_getsize(t), 1);
        // The magic number may be read only where the first probe survives; in the other rows its
        // memory is already gone. A survivor belongs to the test and is freed by hand.
        if (c.first_stays) {
            EXPECT_EQ(first->ob.magic, QOR_MAGIC) << c.what;
            freeobject(O(first));
        }
        // In the "kept by the table" row the table's flags would also spare the second probe.
        // Setting them back to 0 lets freeing the table release it in every row.
        hashtab_flags(t, 0);
        freeobject(reinterpret_cast<object *>(t));
        // The order is fixed: a surviving first probe was freed by hand before the table let go of
        // the second, hence {1, 2}.
        EXPECT_EQ(probes_freed().take(), (c.first_stays ? std::vector<long>{1, 2} : std::vector<long>{2})) << c.what;
    }
}

// Replacing an owned value normally frees the old one. When old and new are the same pointer that
// would leave the table holding a dead object, so the second store must free nothing and the table
// must free the probe exactly once at the end.
TEST(HashtabStore, StoringTheSameValueAgainKeepsIt) {
    probes_freed().take();
    t_hashtab *t = hashtab_new(0);
    probe *p = make_probe(3);
    hashtab_store(t, S("k"), O(p));
    hashtab_store(t, S("k"), O(p));
    EXPECT_TRUE(probes_freed().take().empty());
    EXPECT_EQ(p->ob.magic, QOR_MAGIC);
    freeobject(reinterpret_cast<object *>(t));
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{3}));
}

TEST(HashtabStore, StoreSafeNeverReleases) {
    probes_freed().take();
    t_hashtab *t = hashtab_new(0);
    probe *a = make_probe(1), *b = make_probe(2);
    EXPECT_EQ(hashtab_store_safe(t, S("k"), O(a)), 0);
    // Storing the same probe again frees nothing but does change the entry's flags to
    // OWNFLAG_KEEP, which sets up the check that the next store_safe leaves them alone.
    EXPECT_EQ(hashtab_storeflags(t, S("k"), O(a), OWNFLAG_KEEP), 0);
    EXPECT_EQ(hashtab_store_safe(t, S("k"), O(b)), 0);
    EXPECT_TRUE(probes_freed().take().empty());
    EXPECT_EQ(hashtab_getkeyflags(t, S("k")), OWNFLAG_KEEP);  // the flags stay
    // Because the entry still carries OWNFLAG_KEEP, freeing the table spares the second probe. The
    // first one was dropped from the table without being freed, so both are left for the test to
    // free.
    freeobject(reinterpret_cast<object *>(t));
    EXPECT_TRUE(probes_freed().take().empty());
    freeobject(O(a));
    freeobject(O(b));
    probes_freed().take();
    EXPECT_EQ(hashtab_store_safe(nullptr, S("k"), nullptr), -1);
}

// Replacing and freeing treat this pair of flags differently: on a replace OWNFLAG_KEEP wins and
// the probe stays, while on freeing the table OWNFLAG_MEMORY wins and the block goes. The probe
// must not be touched after the table is freed.
TEST(HashtabStore, FlagsFiveAreKeptOnReplaceButFreedAsMemoryWithTheTable) {
    probes_freed().take();
    t_hashtab *t = hashtab_new(0);
    probe *p = make_probe(5);
    hashtab_storeflags(t, S("k"), O(p), OWNFLAG_KEEP | OWNFLAG_MEMORY);
    hashtab_storeflags(t, S("k"), O(p), OWNFLAG_KEEP | OWNFLAG_MEMORY);
    EXPECT_EQ(p->ob.magic, QOR_MAGIC);
    freeobject(reinterpret_cast<object *>(t));  // released as a memory block: no destructor, no leak
    EXPECT_TRUE(probes_freed().take().empty());
}

TEST(HashtabStore, NullKeyUniqueAndAppend) {
    t_hashtab *t = hashtab_new(0);
    // A null key is an ordinary key that can be stored and looked up; it lives in slot 0.
    EXPECT_EQ(hashtab_storelong(t, nullptr, 42), 0);
    t_atom_long v = 0;
    EXPECT_EQ(hashtab_lookuplong(t, nullptr, &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_NE(print_of(t).find("slot[0] contains 1 entries"), std::string::npos);

    // The small integers cast to object pointers are not real objects. OWNFLAG_DATA keeps the
    // table from trying to free them.
    EXPECT_EQ(hashtab_storeflags(t, S("u"), reinterpret_cast<object *>(1), OWNFLAG_DATA), 0);
    // STOREFLAG_UNIQUE refuses a key that is already there: the call returns -1 and both the old
    // value 1 and its flags stay as they were.
    EXPECT_EQ(hashtab_storeflags(t, S("u"), reinterpret_cast<object *>(2), OWNFLAG_DATA | STOREFLAG_UNIQUE), -1);
    EXPECT_EQ(hashtab_lookuplong(t, S("u"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(hashtab_getkeyflags(t, S("u")), OWNFLAG_DATA);

    EXPECT_EQ(hashtab_storeflags(t, S("u"), reinterpret_cast<object *>(3), OWNFLAG_DATA | STOREFLAG_APPEND), 0);
    // Three entries under two different keys: the null key once and "u" twice, since
    // STOREFLAG_APPEND adds an entry beside the old one and replaces nothing.
    EXPECT_EQ(hashtab_getsize(t), 3);
    EXPECT_EQ(hashtab_lookuplong(t, S("u"), &v), 0);
    EXPECT_EQ(v, 1);  // the older entry
    long count = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(t, &count, &keys);
    EXPECT_EQ(count, 3);
    // The key array has one element per entry, not per distinct key, so an appended key shows up
    // twice.
    EXPECT_EQ(std::count(keys, keys + count, S("u")), 2);
    // An array that hashtab_getkeys allocated belongs to the caller, who must free it.
    sysmem_freeptr(keys);
    freeobject(reinterpret_cast<object *>(t));
}

TEST(HashtabLookup, OutArgumentsAndMissingKeys) {
    t_hashtab *t = hashtab_new(0);
    hashtab_storesym(t, S("name"), S("value"));
    EXPECT_EQ(hashtab_lookup(t, S("name"), nullptr), -1);
    // The out variables in this test start with values other than the ones expected, so the checks
    // prove that a failed lookup clears them to null or 0 and doesn't just leave them alone.
    object *o = reinterpret_cast<object *>(1);
    EXPECT_EQ(hashtab_lookup(t, S("missing"), &o), -1);
    EXPECT_EQ(o, nullptr);
    t_atom_long v = 9;
    EXPECT_EQ(hashtab_lookuplong(t, S("missing"), &v), -1);
    EXPECT_EQ(v, 0);
    symbol *s = S("x");
    EXPECT_EQ(hashtab_lookupsym(t, S("missing"), &s), -1);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(hashtab_lookupsym(t, S("name"), &s), 0);
    EXPECT_EQ(s, S("value"));
    long flags = 7;
    // Both out pointers are required: without a place for the flags the call fails even though the
    // key exists.
    EXPECT_EQ(hashtab_lookupflags(t, S("name"), &o, nullptr), -1);
    EXPECT_EQ(hashtab_lookupflags(t, S("name"), &o, &flags), 0);
    // hashtab_storesym marks its entry OWNFLAG_DATA, so the table doesn't take the symbol for an
    // object it should free.
    EXPECT_EQ(flags, OWNFLAG_DATA);
    t_hashtab_entry *e = nullptr;
    EXPECT_EQ(hashtab_lookupentry(t, S("name"), &e), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, S("name"));
    EXPECT_EQ(e->table, t);
    EXPECT_EQ(hashtab_hasentry(t, S("name")), 1);
    EXPECT_EQ(hashtab_hasentry(t, S("missing")), 0);
    EXPECT_EQ(hashtab_keyflags(t, S("name"), OWNFLAG_KEEP), 0);
    EXPECT_EQ(hashtab_getkeyflags(t, S("name")), OWNFLAG_KEEP);
    EXPECT_EQ(hashtab_keyflags(t, S("missing"), 0), -1);
    // A missing key reads as flags 0, the same answer as an entry stored with flags 0. Use
    // hashtab_hasentry or a lookup to tell the two apart.
    EXPECT_EQ(hashtab_getkeyflags(t, S("missing")), 0);
    freeobject(reinterpret_cast<object *>(t));

    // A null table is answered with -1, or with 0 from the calls that return a size or flags, and
    // never crashes in the calls below.
    EXPECT_EQ(hashtab_lookup(nullptr, S("name"), &o), -1);
    EXPECT_EQ(hashtab_getsize(nullptr), 0);
    EXPECT_EQ(hashtab_getflags(nullptr), 0);
    EXPECT_EQ(hashtab_storeflags(nullptr, S("k"), nullptr, 0), -1);
    EXPECT_EQ(hashtab_delete(nullptr, S("k")), -1);
    EXPECT_EQ(hashtab_clear(nullptr), -1);
    EXPECT_EQ(hashtab_chuck(nullptr), -1);
}

// Deleting a key treats its value by the entry's flags, while chucking a key only takes the entry
// out and leaves the value alone whatever the flags say. Each of the four flag settings is run
// both ways.
TEST(HashtabDelete, ValuesGoByFlags) {
    struct Case {
        long flags;
        bool destructor_runs;
        bool stays;
    };
    for (bool chuck : {false, true}) {
        for (const Case &c : {Case{0, true, false}, Case{OWNFLAG_KEEP, false, true}, Case{OWNFLAG_DATA, false, true},
                              Case{OWNFLAG_MEMORY, false, false}}) {
            probes_freed().take();
            t_hashtab *t = hashtab_new(0);
            probe *p = make_probe(4);
            hashtab_storeflags(t, S("k"), O(p), c.flags);
            EXPECT_EQ(chuck ? hashtab_chuckkey(t, S("k")) : hashtab_delete(t, S("k")), 0);
            EXPECT_EQ(hashtab_getsize(t), 0);
            // The entry is gone after the first removal, so a second one of the same key reports
            // -1 and must not release the value again.
            EXPECT_EQ(chuck ? hashtab_chuckkey(t, S("k")) : hashtab_delete(t, S("k")), -1);
            bool destructor = !chuck && c.destructor_runs;
            EXPECT_EQ(probes_freed().take(), destructor ? std::vector<long>{4} : std::vector<long>{}) << c.flags;
            // The probe outlives the removal if it was chucked or if its flags spare it; from then
            // on nothing but the test holds it.
            if (chuck || c.stays) {
                EXPECT_EQ(p->ob.magic, QOR_MAGIC);
                freeobject(O(p));
            }
            freeobject(reinterpret_cast<object *>(t));
        }
    }
    probes_freed().take();
}

TEST(HashtabKeys, GetKeysFillsOrAllocates) {
    t_hashtab *t = hashtab_new(0);
    symbol *given[2] = {S("x"), S("y")};
    // The count works both ways: going in it is the room in the caller's buffer, coming out it is
    // the number of keys written.
    long count = 2;
    symbol **keys = given;
    EXPECT_EQ(hashtab_getkeys(t, &count, &keys), 0);
    EXPECT_EQ(count, 0);
    // An empty table sets the caller's pointer to null even though a buffer was offered, so the
    // pointer has to be set again before the next call.
    EXPECT_EQ(keys, nullptr);

    for (const char *k : {"a", "b", "c"}) hashtab_storelong(t, S(k), 1);
    keys = given;
    count = 2;
    hashtab_getkeys(t, &count, &keys);
    EXPECT_EQ(keys, given);
    // Three keys don't fit in a buffer for two. The call fills the buffer, reports 2 and allocates
    // nothing, so a full buffer alone doesn't tell whether keys were left out.
    EXPECT_EQ(count, 2);
    count = 0;
    // A null pointer with a count of 0 asks the table to allocate an array big enough for all
    // keys.
    keys = nullptr;
    hashtab_getkeys(t, &count, &keys);
    ASSERT_EQ(count, 3);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i) names.push_back(keys[i]->name);
    // Keys come out in an order that depends on the symbols' addresses, so the names are sorted
    // before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    sysmem_freeptr(keys);
    freeobject(reinterpret_cast<object *>(t));
}

// However many keys a table holds, all are handed over, and a caller's
// buffer gets the first of them in the same order.
TEST(HashtabKeys, EveryKeyOfALargerTableInOneOrder) {
    for (long n : {31L, 32L, 33L, 100L}) {
        SCOPED_TRACE(n);
        // With only seven slots the keys must share: 31 keys put at least five into some slot, and
        // 100 keys at least fifteen.
        t_hashtab *t = hashtab_new(7);
        std::vector<std::string> stored;
        for (long i = 0; i < n; ++i) {
            stored.push_back("k" + std::to_string(i));
            hashtab_storelong(t, S(stored.back().c_str()), i);
        }
        long count = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(t, &count, &keys);
        ASSERT_EQ(count, n);
        std::vector<std::string> names;
        for (long i = 0; i < count; ++i) names.push_back(keys[i]->name);
        // The sorted copy proves that no key is lost or repeated, while names keeps the order as
        // returned for the comparison with the caller's buffer below.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(sorted, stored);

        // Room for one key less than the table holds, so this call has to stop early and must
        // leave out the last key of the full list.
        std::vector<symbol *> given(static_cast<size_t>(n - 1));
        symbol **buffer = given.data();
        long room = n - 1;
        hashtab_getkeys(t, &room, &buffer);
        ASSERT_EQ(room, n - 1);
        EXPECT_EQ(buffer, given.data());
        for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(std::string(given[i]->name), names[i]);
        sysmem_freeptr(keys);
        freeobject(reinterpret_cast<object *>(t));
    }
}

// --- Notifications ----------------------------------------------------------------------

TEST(HashtabNotify, ObserversHearStoresRemovalsAndClears) {
    std::vector<std::string> notes;
    probe *observer = make_probe(100, &notes);
    t_hashtab *t = hashtab_new(0);
    // Registers the observer with the table under a name space, so that what the table reports
    // lands in notes as "message:key".
    ASSERT_EQ(object_attach_byptr_register(observer, t, S("nobox")), 0);

    hashtab_storelong(t, S("a"), 1);
    hashtab_store_safe(t, S("b"), nullptr);
    // OWNFLAG_SILENT on one entry hushes both its store and its later removal; "quiet" appears
    // nowhere in the expected notes.
    hashtab_storeflags(t, S("quiet"), nullptr, OWNFLAG_DATA | OWNFLAG_SILENT);
    hashtab_delete(t, S("a"));
    hashtab_chuckkey(t, S("b"));
    hashtab_delete(t, S("quiet"));
    // All three entries are gone by now, yet clearing the empty table still sends hashtab_free.
    EXPECT_EQ(hashtab_clear(t), 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"hashtab_entry_new:a", "hashtab_entry_new:b", "hashtab_entry_free:a",
                                               "hashtab_entry_free:b", "hashtab_free"}));

    notes.clear();
    // The same flag on the table hushes everything, including the note that a clear would send.
    hashtab_flags(t, OWNFLAG_SILENT);
    hashtab_storelong(t, S("a"), 1);
    hashtab_delete(t, S("a"));
    hashtab_clear(t);
    EXPECT_TRUE(notes.empty());
    // The flag must come off before the next check; otherwise the silence after detaching would
    // prove nothing.
    hashtab_flags(t, 0);

    EXPECT_EQ(object_detach_byptr(observer, t), 0);
    hashtab_storelong(t, S("a"), 1);
    EXPECT_TRUE(notes.empty());
    freeobject(reinterpret_cast<object *>(t));
    freeobject(O(observer));
    probes_freed().take();
}

// A notify method gets no argument of the test's own, so the table under test and what it heard
// are kept in a global.
struct own_notes {
    t_hashtab *table = nullptr;
    std::vector<std::string> heard;
};
own_notes g_own;

long table_notify(t_hashtab *x, symbol *, symbol *msg, void *, void *) {
    // The method is added to the class, not to one table, so it can run for other tables as well.
    // Comparing with g_own.table keeps their messages out.
    if (x == g_own.table) g_own.heard.push_back(msg->name);
    return 0;
}

TEST(HashtabNotify, ClearNotifiesOnceAndChuckTwice) {
    // A table that receives its own notifications through a "notify" method.
    qorclass *c = class_findbyname(S("nobox"), S("hashtab"), nullptr);
    ASSERT_NE(c, nullptr);
    class_addmethod(c, as_method(table_notify), "notify", ARG_DIRECT, 0);

    t_hashtab *t = hashtab_new(0);
    g_own = {t, {}};
    // Makes the table receive its own notifications; without it the notify method would hear
    // nothing from this table.
    object_obex_autostimulate_set(t, 1);
    hashtab_storelong(t, S("a"), 1);
    EXPECT_EQ(hashtab_clear(t), 0);
    EXPECT_EQ(g_own.heard, (std::vector<std::string>{"hashtab_entry_new", "hashtab_free"}));
    g_own.heard.clear();
    hashtab_storelong(t, S("a"), 1);
    // Drops the note about the store, so the list below holds only what hashtab_chuck causes.
    g_own.heard.clear();
    EXPECT_EQ(hashtab_chuck(t), 0);
    // An object that hears itself hears its own "free" as it goes, registered or not.
    EXPECT_EQ(g_own.heard, (std::vector<std::string>{"hashtab_free", "willfree", "free", "hashtab_free"}));
    // The table no longer exists. Forgetting its address keeps a later table that lands on the
    // same one from being recorded.
    g_own = {};
}

// Changing the slot count moves the entries to new slots without counting as removal and storing:
// no notification goes out, no value is freed, and flags and the null key survive.
TEST(HashtabResize, SetSlotCountKeepsEntriesQuietly) {
    probes_freed().take();
    std::vector<std::string> notes;
    probe *observer = make_probe(100, &notes);
    t_hashtab *t = hashtab_new(3);
    object_attach_byptr_register(observer, t, S("nobox"));
    probe *owned = make_probe(1), *kept = make_probe(2);
    hashtab_store(t, S("owned"), O(owned));
    hashtab_storeflags(t, S("kept"), O(kept), OWNFLAG_KEEP);
    hashtab_storelong(t, S("n"), 77);
    hashtab_storelong(t, nullptr, 78);
    notes.clear();

    EXPECT_EQ(hashtab_setslotcount(t, 10), 0);
    EXPECT_EQ(slotcount_of(t), 11);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(probes_freed().take().empty());
    EXPECT_EQ(hashtab_getsize(t), 4);
    object *v = nullptr;
    hashtab_lookup(t, S("owned"), &v);
    EXPECT_EQ(v, O(owned));
    EXPECT_EQ(hashtab_getkeyflags(t, S("kept")), OWNFLAG_KEEP);
    t_atom_long n = 0;
    hashtab_lookuplong(t, S("n"), &n);
    EXPECT_EQ(n, 77);
    hashtab_lookuplong(t, nullptr, &n);
    EXPECT_EQ(n, 78);
    t_hashtab_entry *e = nullptr;
    hashtab_lookupentry(t, S("n"), &e);
    // An entry must still point back to the caller's table after the move.
    EXPECT_EQ(e->table, t);

    object_detach_byptr(observer, t);
    freeobject(reinterpret_cast<object *>(t));
    // Ownership came through the move unchanged: freeing the table releases the owned probe and
    // spares the one stored with OWNFLAG_KEEP.
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{1}));
    EXPECT_EQ(kept->ob.magic, QOR_MAGIC);
    freeobject(O(kept));
    freeobject(O(observer));
    probes_freed().take();
}

// --- Walks ---------------------------------------------------------------------------------

TEST(HashtabWalk, DeletingInsideFunallIsSafe) {
    t_hashtab *t = hashtab_new(1);  // one slot: the walk order is the store order
    for (const char *k : {"a", "b", "c", "d"}) hashtab_storelong(t, S(k), 1);
    struct walk {
        t_hashtab *t;
        std::vector<std::string> seen;
    } w{t, {}};
    // The walk takes a plain function pointer, so the lambda can't capture anything; the table and
    // the list of visited keys reach it through the last argument.
    hashtab_funall(
        t,
        [](void *entry, void *arg) -> t_atom_long {
            auto *w = static_cast<walk *>(arg);
            auto *e = static_cast<t_hashtab_entry *>(entry);
            w->seen.push_back(e->key->name);
            if (e->key == S("a")) {
                hashtab_delete(w->t, S("a"));  // the visited entry
                hashtab_delete(w->t, S("c"));  // one still ahead
            }
            return 0;
        },
        &w);
    // "c" was removed before the walk got to it and must not be visited, while removing the
    // visited "a" must not cut the walk short.
    EXPECT_EQ(w.seen, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(hashtab_getsize(t), 2);
    EXPECT_EQ(hashtab_hasentry(t, S("c")), 0);
    freeobject(reinterpret_cast<object *>(t));
}

TEST(HashtabWalk, MessagesReachObjectValues) {
    t_hashtab *t = hashtab_new(0);
    probe *owned = make_probe(1), *data = make_probe(2), *memory = make_probe(3), *kept = make_probe(4);
    hashtab_store(t, S("owned"), O(owned));
    hashtab_storeflags(t, S("data"), O(data), OWNFLAG_DATA);
    hashtab_storeflags(t, S("memory"), O(memory), OWNFLAG_MEMORY | OWNFLAG_KEEP);
    hashtab_storeflags(t, S("kept"), O(kept), OWNFLAG_KEEP);
    hashtab_storelong(t, S("number"), 12345);

    // The message goes to values that are objects and not marked OWNFLAG_DATA or OWNFLAG_MEMORY.
    // OWNFLAG_KEEP alone doesn't hold it back, since it concerns only who frees the value.
    hashtab_methodall(t, S("ping"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(owned->pings, 1);
    EXPECT_EQ(kept->pings, 1);
    EXPECT_EQ(data->pings, 0);
    EXPECT_EQ(memory->pings, 0);

    long seen = 0;
    hashtab_objfunall(
        t,
        [](void *value, void *arg) -> t_atom_long {
            ++*static_cast<long *>(arg);
            // The callback gets the value itself, not the entry. Adding 10 tells this walk apart
            // from the single ping above: "data", which wasn't pinged, ends at exactly 10.
            static_cast<probe *>(value)->pings += 10;
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, 4);  // every object value, whatever its flags; not the number
    EXPECT_EQ(data->pings, 10);

    void *found = nullptr;
    // The test function is handed values, and a nonzero answer means a match. If nothing matches,
    // the call returns -1 and sets the result to null.
    EXPECT_EQ(hashtab_findfirst(
                  t, &found, [](void *value, void *) -> t_atom_long { return value == reinterpret_cast<void *>(12345); },
                  nullptr),
              0);
    EXPECT_EQ(found, reinterpret_cast<void *>(12345));
    EXPECT_EQ(hashtab_findfirst(t, &found, [](void *, void *) -> t_atom_long { return 0; }, nullptr), -1);
    EXPECT_EQ(found, nullptr);

    std::vector<std::string> order;
    hashtab_funall_sorted(
        t,
        [](void *entry, void *arg) -> t_atom_long {
            static_cast<std::vector<std::string> *>(arg)->push_back(static_cast<t_hashtab_entry *>(entry)->key->name);
            return 0;
        },
        &order,
        [](void *a, void *b) -> t_atom_long {
            // The comparison gets entries, not values, and answers nonzero when the first may
            // stand before the second; <= 0 also accepts equal names.
            return std::strcmp(static_cast<t_hashtab_entry *>(a)->key->name,
                               static_cast<t_hashtab_entry *>(b)->key->name) <= 0;
        });
    EXPECT_EQ(order, (std::vector<std::string>{"data", "kept", "memory", "number", "owned"}));

    t_linklist *values = hashtab_tolinklist(t, nullptr);
    EXPECT_EQ(linklist_getsize(values), 5);
    // Only the list is thrown away; the values are still in the table and are used further on.
    linklist_chuck(values);
    EXPECT_EQ(hashtab_tolinklist(nullptr, nullptr), nullptr);
    t_linklist *entries = hashtab_entriestolinklist(t, nullptr);
    EXPECT_EQ(linklist_getsize(entries), 5);
    linklist_chuck(entries);

    // Chucking the table frees none of its values, not even the owned one, so all four probes must
    // be freed by hand.
    hashtab_chuck(t);
    for (probe *p : {owned, data, memory, kept}) freeobject(O(p));
    probes_freed().take();
}

// --- Cloning -----------------------------------------------------------------------------------

TEST(HashtabClone, DuplicatesOwnedValuesAndSharesTheRest) {
    t_hashtab *inner = hashtab_new(0);
    hashtab_storelong(inner, S("deep"), 5);
    char *block = sysmem_newptr(6);
    // Six bytes are the five letters and the closing zero, which the string comparison on the copy
    // relies on.
    std::memcpy(block, "bytes", 6);
    probe *shared = make_probe(9);

    t_hashtab *t = hashtab_new(13);
    hashtab_flags(t, 0);
    hashtab_store(t, S("table"), reinterpret_cast<object *>(inner));
    hashtab_storeflags(t, S("block"), reinterpret_cast<object *>(block), OWNFLAG_MEMORY);
    hashtab_storeflags(t, S("shared"), O(shared), OWNFLAG_KEEP);
    hashtab_storelong(t, S("n"), 3);

    auto *c = static_cast<t_hashtab *>(object_clone(reinterpret_cast<object *>(t)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(slotcount_of(c), 13);
    EXPECT_EQ(hashtab_getsize(c), 4);
    object *v = nullptr;
    hashtab_lookup(c, S("table"), &v);
    ASSERT_NE(v, nullptr);
    // An owned inner table is copied in depth: the clone holds a different table with the same
    // content. Sharing the pointer would make both outer tables free it.
    EXPECT_NE(v, reinterpret_cast<object *>(inner));
    t_atom_long deep = 0;
    EXPECT_EQ(hashtab_lookuplong(reinterpret_cast<t_hashtab *>(v), S("deep"), &deep), 0);
    EXPECT_EQ(deep, 5);
    hashtab_lookup(c, S("block"), &v);
    EXPECT_NE(reinterpret_cast<char *>(v), block);
    EXPECT_STREQ(reinterpret_cast<char *>(v), "bytes");
    EXPECT_EQ(hashtab_getkeyflags(c, S("block")), OWNFLAG_MEMORY);
    hashtab_lookup(c, S("shared"), &v);
    // A value stored with OWNFLAG_KEEP belongs to neither table, so the clone simply holds the
    // same pointer.
    EXPECT_EQ(v, O(shared));

    // Freeing both tables shows that each has its own inner table and memory block; the shared
    // probe must outlive both.
    freeobject(reinterpret_cast<object *>(c));
    freeobject(reinterpret_cast<object *>(t));
    EXPECT_EQ(shared->ob.magic, QOR_MAGIC);
    freeobject(O(shared));
    probes_freed().take();
    EXPECT_EQ(hashtab_clone(nullptr), nullptr);
}

// --- Threads --------------------------------------------------------------------------------

// Threads storing different keys into a fresh table each make the list of a
// slot that is still empty: every key must be kept, and every entry a thread
// finds must be whole.
// --- Read-only tables ----------------------------------------------------------------------------

// What a table answers through a run of stores, replacements, walks,
// removals, resizing, cloning and freeing, as text: a read-only table, whose
// slots keep a lone entry without a list, must answer as a writable one.
std::string transcript(long slots, bool readonly) {
    std::string out;
    // Writes the keys in the table's own order. That order is the same in both runs because the
    // symbols, and so their addresses, are the same. The null key must not be stored here, since
    // each key's name is read.
    auto keys = [&](t_hashtab *t) {
        long n = 0;
        symbol **k = nullptr;
        hashtab_getkeys(t, &n, &k);
        out += "keys";
        for (long i = 0; i < n; ++i) out += std::string(" ") + k[i]->name;
        out += " size " + std::to_string(hashtab_getsize(t)) + "\n";
        if (k) sysmem_freeptr(k);
    };
    // take() empties the record, so each "freed" line lists only the probes released since the
    // previous one.
    auto freed = [&] {
        out += "freed";
        for (long id : probes_freed().take()) out += " " + std::to_string(id);
        out += "\n";
    };
    probes_freed().take();
    t_hashtab *t = hashtab_new(slots);
    if (readonly) hashtab_readonly(t, 1);
    // Ids are given out in store order: "a" to "e" get 1 to 5, the new "a" 6, the second "b" 7,
    // and later "x" 8 and "y" 9.
    long id = 1;
    for (const char *k : {"a", "b", "c", "d", "e"}) hashtab_store(t, S(k), O(make_probe(id++)));
    keys(t);
    hashtab_store(t, S("a"), O(make_probe(id++)));  // replaces: the old value goes
    hashtab_storeflags(t, S("b"), O(make_probe(id++)), STOREFLAG_APPEND);  // a second "b"
    hashtab_storelong(t, S("n"), 7);
    // Writes "freed 1": only the first "a" was replaced, while the appended "b" left the older one
    // in place.
    freed();
    keys(t);
    hashtab_delete(t, S("c"));
    hashtab_delete(t, S("e"));
    EXPECT_EQ(hashtab_delete(t, S("e")), -1);
    freed();
    keys(t);
    hashtab_methodall(t, S("ping"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    object *v = nullptr;
    // "a" answers with id 6 and "b" with id 2, the older of its two entries; "c" has been deleted
    // and is missing.
    for (const char *k : {"a", "b", "d", "n", "c"}) {
        long flags = -1;
        long found = hashtab_lookupflags(t, S(k), &v, &flags);
        out += std::string(k) + (found == 0 ? " found" : " missing");
        // The value under "n" is the number 7, not a probe, and must not be read through as one.
        if (found == 0 && k[0] != 'n') out += " id " + std::to_string(reinterpret_cast<probe *>(v)->id) +
                                            " pings " + std::to_string(reinterpret_cast<probe *>(v)->pings);
        out += "\n";
    }
    // A walk that removes the key it visits and one still ahead.
    struct walk {
        t_hashtab *t;
        std::string *out;
    } w{t, &out};
    hashtab_funall(
        t,
        [](void *entry, void *arg) -> t_atom_long {
            auto *w = static_cast<walk *>(arg);
            auto *e = static_cast<t_hashtab_entry *>(entry);
            *w->out += std::string("visit ") + e->key->name + "\n";
            if (e->key == S("d")) {
                hashtab_delete(w->t, S("d"));
                hashtab_delete(w->t, S("n"));
            }
            return 0;
        },
        &w);
    // Only the probe of "d", id 4, is released by the walk; the number under "n" has nothing to
    // free.
    freed();
    keys(t);
    // Goes from one slot to several or from several to one, so the three entries left, "a" and
    // twice "b", are either spread out or brought together.
    hashtab_setslotcount(t, slots == 1 ? 7 : 1);
    keys(t);
    t_hashtab *c = hashtab_clone(t);
    keys(c);
    hashtab_clear(c);
    freed();
    // The original is used again after its clone is cleared and freed, so the lines that follow
    // would show it if the two got in each other's way.
    freeobject(reinterpret_cast<object *>(c));
    // Writable again: stores and removals go on as in any table.
    hashtab_readonly(t, 0);
    for (const char *k : {"x", "y"}) hashtab_store(t, S(k), O(make_probe(id++)));
    hashtab_delete(t, S("a"));
    freed();
    keys(t);
    freeobject(reinterpret_cast<object *>(t));
    freed();
    return out;
}

TEST(HashtabReadOnly, AnswersAsAWritableTable) {
    // One slot forces all entries together, 59 leave room for entries to sit alone, and 3 lies
    // between, so slots with one entry and with several are both likely to occur.
    for (long slots : {1, 3, 59}) {
        const std::string writable = transcript(slots, false);
        EXPECT_EQ(transcript(slots, true), writable) << slots << " slots";
        // The run itself: what a removal or a replacement frees.
        EXPECT_NE(writable.find("freed 1\n"), std::string::npos) << writable;
        // Two equal transcripts could both be wrong in the same way, so the text is also checked
        // for known content: deleting "c" and "e" frees ids 3 and 5 in that order, whatever the
        // slot count.
        EXPECT_NE(writable.find("freed 3 5\n"), std::string::npos) << writable;
    }
}

TEST(HashtabThreads, FirstStoresFromManyThreadsKeepEveryKey) {
    constexpr int kThreads = 8, kKeysEach = 4, kRounds = 500;
    std::vector<symbol *> keys;
    // The symbols are made before any thread starts, so the threads compete over the table and not
    // over gensym.
    for (int i = 0; i < kThreads * kKeysEach; ++i) keys.push_back(S(("first_store_" + std::to_string(i)).c_str()));
    for (long slots : {1L, 7L}) {
        t_hashtab *t = nullptr;
        int lossy_rounds = 0;
        // Counted by the racing threads themselves and therefore atomic; lossy_rounds is touched
        // only by the callback that checks and frees the table after a round.
        std::atomic<int> misread{0};
        race_rounds(
            kThreads, kRounds, [&](int) { t = hashtab_new(slots); },
            [&](int thread) {
                for (int k = 0; k < kKeysEach; ++k) {
                    // Each thread gets its own run of four keys: thread 2 stores keys 8 to 11 with
                    // the values 9 to 12. No value is 0, which is what a failed lookup writes.
                    int i = thread * kKeysEach + k;
                    hashtab_storelong(t, keys[static_cast<size_t>(i)], i + 1);
                }
                // Whatever another thread has stored by now is found with its value.
                for (size_t i = 0; i < keys.size(); ++i) {
                    t_atom_long v = 0;
                    // Not finding a key is fine here, as its thread may not have stored it yet.
                    // Only a key that is found with a wrong value counts.
                    if (hashtab_lookuplong(t, keys[i], &v) == 0 && v != static_cast<t_atom_long>(i) + 1) ++misread;
                }
            },
            [&](int) {
                int kept = 0;
                for (size_t i = 0; i < keys.size(); ++i) {
                    t_atom_long v = 0;
                    if (hashtab_lookuplong(t, keys[i], &v) == 0 && v == static_cast<t_atom_long>(i) + 1) ++kept;
                }
                // All 32 keys must be found with their values, and the size must be 32 as well, so
                // an entry counted twice or not at all also marks the round as lossy.
                if (kept != kThreads * kKeysEach || hashtab_getsize(t) != kThreads * kKeysEach) ++lossy_rounds;
                freeobject(reinterpret_cast<object *>(t));
            });
        EXPECT_EQ(lossy_rounds, 0) << "keys lost in " << lossy_rounds << " of " << kRounds << " rounds, " << slots
                                   << " slots";
        EXPECT_EQ(misread.load(), 0) << slots << " slots";
    }
}

}  // namespace
