// Atom arrays: growth, whole-list and single-atom changes, ownership of
// objects, copies and clones, the value protocol and the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "atom_builders.h"
#include "test_support.h"

namespace {

using qor::test::L;
using qor::test::S;
using qor::test::O;

using qor::test::make_probe;
using qor::test::probe;
using qor::test::probes_freed;

// The contents as text: L<n>, S<text>, O<probe id> or O0 for a null object, N for type 0.
std::string repr(t_atomarray *a) {
    std::string out;
    for (long i = 0; i < a->count; ++i) {
        const atom &at = a->atoms[i];
        // The separator goes in only once something has been written, so the text has no leading
        // or trailing blank and an empty array gives an empty string.
        if (!out.empty()) out += ' ';
        switch (at.type) {
            case ATOM_LONG: out += "L" + std::to_string(at.value.w_long); break;
            case ATOM_SYM: out += "S" + std::string(at.value.w_sym->name); break;
            case ATOM_OBJ:
                // The cast holds only for probes. An array that stores another kind of object,
                // such as a string, must not be passed here, because the id would be read from the
                // wrong record.
                out += at.value.w_obj ? "O" + std::to_string(reinterpret_cast<probe *>(at.value.w_obj)->id) : "O0";
                break;
            // A type 0 atom that still carries a value prints as N?, so comparing with plain N
            // also proves that the value was zeroed.
            case ATOM_NONE: out += at.value.w_long == 0 ? "N" : "N?"; break;
            default: out += "?"; break;
        }
    }
    return out;
}

// The vector is gone when this returns, so the helper relies on the new array holding its own copy
// of the atoms. The capacity starts equal to the number of values, which tests use to force growth
// with the next append.
t_atomarray *longs(std::initializer_list<t_atom_long> values, long flags = 0) {
    std::vector<atom> v;
    for (t_atom_long x : values) v.push_back(L(x));
    return atomarray_newflags(static_cast<long>(v.size()), v.data(), flags);
}

// Storage past the count must stay zero-filled.
bool tail_is_zero(t_atomarray *a) {
    // With count 5 and capacity 8 this looks at slots 5, 6 and 7. When the count equals the
    // capacity there is no tail and the answer is true, so the check has force only after growth
    // or a cut.
    for (t_ptr_uint i = static_cast<t_ptr_uint>(a->count); i < a->capacity; ++i)
        if (a->atoms[i].type != 0 || a->atoms[i].value.w_long != 0) return false;
    return true;
}

// Used where a test cares which objects were freed but not in what order. The argument is a copy,
// so the caller's vector keeps its order.
std::vector<long> sorted(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// --- Creation and growth -----------------------------------------------------------------

TEST(AtomarrayNew, HoldsCopiesOrZeroAtoms) {
    // A count without a source list gives that many type 0 atoms. The capacity is the exact count,
    // with no spare room.
    t_atomarray *three = atomarray_new(3, nullptr);
    EXPECT_EQ(repr(three), "N N N");
    EXPECT_EQ(three->capacity, 3u);
    // A count of zero allocates no atom storage at all, and without the lock flag no lock is made
    // either.
    t_atomarray *none = atomarray_new(0, nullptr);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->atoms, nullptr);
    EXPECT_EQ(none->capacity, 0u);
    EXPECT_EQ(none->lock, nullptr);
    atom src[2] = {L(7), S("x")};
    t_atomarray *two = atomarray_new(2, src);
    src[0] = L(99);  // a copy, not the caller's list
    EXPECT_EQ(repr(two), "L7 Sx");
    for (t_atomarray *a : {three, none, two}) freeobject(&a->ob);
}

// Each expected capacity follows from growing step by step until the new count fits. For 3 + 10
// the need is 13, so 3 goes to 6, 12 and then 24. For 2000000 + 1100000 the need is 3100000; one
// step of 1048576 reaches 3048576, which is too little, so a second one gives 4097152.
TEST(AtomarrayGrowth, DoublesThenGrowsByAMillionAtoms) {
    struct Case {
        long capacity;  // full array of this many atoms
        long add;
        t_ptr_uint expected;
    } cases[] = {
        {4, 1, 8},
        {3, 10, 24},
        {1048576, 1, 2097152},    // at the limit it still doubles
        {1048577, 1, 2097153},    // above it, one step
        {2000000, 1, 3048576},
        {2000000, 1100000, 4097152},  // as many steps as needed
    };
    for (const Case &c : cases) {
        t_atomarray *a = atomarray_new(c.capacity, nullptr);
        ASSERT_EQ(a->capacity, static_cast<t_ptr_uint>(c.capacity));
        // The array starts with zero atoms and the added ones hold 1, so reading 1 in the last
        // slot proves that the new atoms landed at the end.
        std::vector<atom> more(static_cast<size_t>(c.add), L(1));
        atomarray_appendatoms(a, c.add, more.data());
        // The array was full, so even a single added atom has to go through the growth rule.
        EXPECT_EQ(a->capacity, c.expected) << c.capacity << " + " << c.add;
        EXPECT_EQ(a->count, c.capacity + c.add);
        EXPECT_EQ(a->atoms[c.capacity + c.add - 1].value.w_long, 1);
        EXPECT_TRUE(tail_is_zero(a));
        freeobject(&a->ob);
    }
}

// Up to 16 atoms made with the array are kept in the array object itself,
// more in a block of their own; growing, shrinking, replacing and freeing
// must treat both alike (a wrong free is logged as a bad pointer, a missed
// one leaks).
TEST(AtomarrayGrowth, SmallAndLargeArraysGrowShrinkAndFreeAlike) {
    ASSERT_TRUE(qor::test::log_caught_up());
    // Earlier tests may have logged the same message, so the check at the end compares with this
    // count rather than with zero.
    const int bad_before = qor::test::log_count("trying to free bad ptr");
    // 16 and 17 lie on either side of the limit for atoms kept inside the array object; 0 covers
    // an array with no storage at all.
    for (long n : {0L, 1L, 16L, 17L, 40L}) {
        SCOPED_TRACE(n);
        std::vector<atom> v;
        for (long i = 0; i < n; ++i) v.push_back(L(i));
        std::string expected;
        // Builds the text that repr gives for the values 0 to n - 1; for n = 3 it is "L0 L1 L2".
        for (long i = 0; i < n; ++i) expected += (i ? " L" : "L") + std::to_string(i);

        t_atomarray *grown = atomarray_new(n, v.data());
        EXPECT_EQ(grown->capacity, static_cast<t_ptr_uint>(n));
        EXPECT_EQ(repr(grown), expected);
        atom extra = L(99);
        atomarray_appendatom(grown, &extra);  // past the capacity: the atoms move
        // With n = 0 there is nothing before the new atom, so the blank must be left out of the
        // expected text.
        EXPECT_EQ(repr(grown), expected + (n ? " L99" : "L99"));
        EXPECT_TRUE(tail_is_zero(grown));
        freeobject(&grown->ob);

        t_atomarray *replaced = atomarray_new(n, v.data());
        // n + 5 atoms exceed the capacity n, so the whole contents have to go to new storage. For
        // n = 16 that means leaving the array object for a separate block, with 21 atoms.
        std::vector<atom> more(static_cast<size_t>(n) + 5, L(7));
        EXPECT_EQ(atomarray_setatoms(replaced, static_cast<long>(more.size()), more.data()), 0);
        EXPECT_EQ(replaced->count, n + 5);
        freeobject(&replaced->ob);

        t_atomarray *shrunk = atomarray_new(n, v.data());
        // Reserving more than the count changes the room but not the contents. The shrink that
        // follows takes the capacity from at least n + 3 back to exactly n, which for n up to 16
        // is a size that would fit in the object again.
        EXPECT_EQ(atomarray_reserve(shrunk, n + 3), 0);
        EXPECT_EQ(repr(shrunk), expected);
        atomarray_shrink(shrunk);
        EXPECT_EQ(shrunk->capacity, static_cast<t_ptr_uint>(n));
        EXPECT_EQ(repr(shrunk), expected);
        freeobject(&shrunk->ob);

        t_atomarray *kept = atomarray_new(n, nullptr);  // zero atoms, freed as made
        EXPECT_EQ(kept->count, n);
        for (long i = 0; i < n; ++i) EXPECT_EQ(kept->atoms[i].type, 0);
        // Count and capacity are already equal here, so the shrink has nothing to give back, and
        // the free must still cope with storage that never moved.
        atomarray_shrink(kept);
        freeobject(&kept->ob);
    }
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("trying to free bad ptr"), bad_before);
}

TEST(AtomarrayGrowth, ReserveKeepsAtomsAndCutsTheCount) {
    t_atomarray *a = longs({1, 2, 3, 4, 5});
    // One atom more than the five that fit doubles the capacity from 5 to 10, while the count
    // stays 5.
    EXPECT_EQ(atomarray_reserve(a, 6), 0);
    EXPECT_EQ(a->capacity, 10u);
    EXPECT_EQ(repr(a), "L1 L2 L3 L4 L5");
    // Reserving less than the count drops the atoms beyond it but keeps the block of 10. The
    // dropped slots must be zeroed, or old atoms would remain past the count.
    EXPECT_EQ(atomarray_reserve(a, 2), 0);
    EXPECT_EQ(repr(a), "L1 L2");
    EXPECT_EQ(a->capacity, 10u);
    EXPECT_TRUE(tail_is_zero(a));
    EXPECT_EQ(atomarray_shrink(a), 0);
    EXPECT_EQ(a->capacity, 2u);
    EXPECT_EQ(repr(a), "L1 L2");
    // Shrinking an emptied array gives the storage back completely, leaving the same null pointer
    // and zero capacity as an array created with no atoms.
    atomarray_clear(a);
    atomarray_shrink(a);
    EXPECT_EQ(a->atoms, nullptr);
    EXPECT_EQ(a->capacity, 0u);
    freeobject(&a->ob);
}

TEST(AtomarrayGrowth, ImpossibleSizesFailAndKeepTheArray) {
    t_atomarray *a = longs({1, 2});
    // The two failures have different codes: -1 for a size that makes no sense and -4 for one that
    // cannot be allocated. In both cases the contents stay as they were.
    EXPECT_EQ(atomarray_reserve(a, -1), -1);
    EXPECT_EQ(atomarray_reserve(a, LONG_MAX), -4);
    EXPECT_EQ(atomarray_realloc_nolock(a, LONG_MAX, 1, 1), -4);
    EXPECT_EQ(repr(a), "L1 L2");
    // The call below claims LONG_MAX atoms but passes the address of a single one. It must
    // therefore give up on the growth before it reads the source, or it would run far past this
    // variable.
    atom one = L(3);
    atomarray_appendatoms(a, LONG_MAX, &one);  // cannot grow that far: nothing added
    EXPECT_EQ(repr(a), "L1 L2");
    freeobject(&a->ob);
}

// --- Whole contents ------------------------------------------------------------------------

TEST(AtomarraySetatoms, ReusesStorageAndClearsWhatIsCut) {
    t_atomarray *a = longs({1, 2, 3, 4});
    // Two atoms fit in the four slots, so the pointer must not change; the later six do not fit
    // and force a growth.
    atom *storage = a->atoms;
    atom two[2] = {S("a"), S("b")};
    EXPECT_EQ(atomarray_setatoms(a, 2, two), 0);
    EXPECT_EQ(a->atoms, storage);
    EXPECT_EQ(repr(a), "Sa Sb");
    EXPECT_TRUE(tail_is_zero(a));
    atom six[6] = {L(1), L(2), L(3), L(4), L(5), L(6)};
    EXPECT_EQ(atomarray_setatoms(a, 6, six), 0);
    EXPECT_EQ(repr(a), "L1 L2 L3 L4 L5 L6");
    // A null source is accepted together with a count of zero and simply empties the array.
    EXPECT_EQ(atomarray_setatoms(a, 0, nullptr), 0);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(atomarray_setatoms(nullptr, 1, six), -1);
    freeobject(&a->ob);
}

TEST(AtomarraySetatoms, GimmePutsTheSymbolFirst) {
    atom two[2] = {L(1), L(2)};
    // The two arrays cover both ways to store three atoms: the empty one must allocate, while the
    // other has four slots and must reuse them and zero the slot that is left over.
    t_atomarray *empty = atomarray_new(0, nullptr);
    t_atomarray *full = longs({7, 8, 9, 10});
    for (t_atomarray *a : {empty, full}) {
        EXPECT_EQ(atomarray_setatoms_gimme(a, gensym("foo"), 2, two), 0);
        EXPECT_EQ(repr(a), "Sfoo L1 L2");
        EXPECT_TRUE(tail_is_zero(a));
        freeobject(&a->ob);
    }
}

TEST(AtomarraySetatoms, ASourceInsideTheArrayIsReadBeforeItIsOverwritten) {
    // The array is full, so adding the symbol needs a fourth slot while the source still points
    // into the old storage. Writing the symbol first, or releasing the old atoms before the copy,
    // would lose the source.
    t_atomarray *a = longs({1, 2, 3});
    EXPECT_EQ(atomarray_setatoms_gimme(a, gensym("m"), a->count, a->atoms), 0);
    EXPECT_EQ(repr(a), "Sm L1 L2 L3");
    // The source is the last two of the four atoms, exactly the slots that are cut afterwards.
    // Zeroing them before the copy would give two empty atoms.
    EXPECT_EQ(atomarray_setatoms(a, 2, a->atoms + 2), 0);
    EXPECT_EQ(repr(a), "L2 L3");
    atomarray_appendatoms(a, a->count, a->atoms);  // grows: the source moves
    EXPECT_EQ(repr(a), "L2 L3 L2 L3");
    // The source is the last atom, L3. Prepending moves the list up by one, after which slot 3
    // holds L2, so a read after the move would put the wrong atom in front.
    atomarray_prependatoms(a, 1, a->atoms + 3);
    EXPECT_EQ(repr(a), "L3 L2 L3 L2 L3");
    freeobject(&a->ob);
}

// --- Ownership -----------------------------------------------------------------------------

struct Owned : ::testing::Test {
    // The record of freed probes is shared by the tests, so ids left by an earlier test are
    // discarded before this one compares against it.
    void SetUp() override { probes_freed().take(); }
    // An array of new probes with these ids.
    t_atomarray *probes(std::initializer_list<long> ids, long flags) {
        std::vector<atom> v;
        for (long id : ids) v.push_back(O(make_probe(id)));
        // The array takes over the probes only if the flags include ATOMARRAY_FLAG_FREECHILDREN.
        // With flags of 0 the test itself has to free them.
        return atomarray_newflags(static_cast<long>(v.size()), v.data(), flags);
    }
};

TEST_F(Owned, SetatomsFreesOverwrittenAndCutObjectsOnlyWhenOwning) {
    t_atomarray *owning = probes({1, 2, 3}, ATOMARRAY_FLAG_FREECHILDREN);
    atom one = L(5);
    EXPECT_EQ(atomarray_setatoms(owning, 1, &one), 0);
    EXPECT_EQ(sorted(probes_freed().take()), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(repr(owning), "L5");

    t_atomarray *sharing = probes({4, 5, 6}, 0);
    // The pointers must be saved before the contents are replaced: the slots are overwritten or
    // zeroed, and nothing else refers to these probes, which the test has to free itself.
    std::vector<object *> kept{sharing->atoms[0].value.w_obj, sharing->atoms[1].value.w_obj,
                               sharing->atoms[2].value.w_obj};
    EXPECT_EQ(atomarray_setatoms(sharing, 1, &one), 0);
    EXPECT_TRUE(probes_freed().take().empty());
    EXPECT_TRUE(tail_is_zero(sharing));
    for (object *o : kept) freeobject(o);
    probes_freed().take();
    freeobject(&owning->ob);
    freeobject(&sharing->ob);
}

TEST_F(Owned, ObjectsStoredAgainSurviveAndDuplicatesAreFreedOnce) {
    t_atomarray *a = probes({1, 2, 3}, ATOMARRAY_FLAG_FREECHILDREN);
    // A modified copy of the contents set back: objects 1 and 3 stay.
    long n = 0;
    atom *copy = nullptr;
    // With n at 0 and a null list the call allocates the copy, which the caller frees. Freeing
    // that list releases the atoms only, not the objects they point to.
    ASSERT_EQ(atomarray_copyatoms(a, &n, &copy), 0);
    // Slot 1 loses object 2, and the swap puts objects 1 and 3 in each other's place. Matching by
    // slot would wrongly free them, so the old objects have to be looked up in the whole new list.
    copy[1] = L(0);
    std::swap(copy[0], copy[2]);
    EXPECT_EQ(atomarray_setatoms(a, n, copy), 0);
    sysmem_freeptr(copy);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{2}));
    EXPECT_EQ(repr(a), "O3 L0 O1");
    EXPECT_EQ(reinterpret_cast<probe *>(a->atoms[0].value.w_obj)->ob.magic, QOR_MAGIC);

    // The same object twice dies once.
    atom twice[2] = {a->atoms[0], a->atoms[0]};
    EXPECT_EQ(atomarray_setatoms(a, 2, twice), 0);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{1}));
    // Object 3 sits in both slots. Freeing slot by slot without noticing the repeat would free it
    // twice.
    atomarray_dispose(a);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{3}));
    freeobject(&a->ob);
}

// A few owned objects and many of them take different roads to the same
// rules: freed in their order, each once, and those stored again spared.
TEST_F(Owned, FewAndManyObjectsFollowTheSameRules) {
    // With the repeated object each array holds n + 1 atoms, which makes 5, 17, 18 and 41.
    for (long n : {4L, 16L, 17L, 40L}) {
        SCOPED_TRACE(n);
        std::vector<atom> v;
        for (long id = 1; id <= n; ++id) v.push_back(O(make_probe(id)));
        v.push_back(v[1]);  // object 2 twice
        t_atomarray *a = atomarray_newflags(static_cast<long>(v.size()), v.data(), ATOMARRAY_FLAG_FREECHILDREN);
        // The new contents keep objects 1 and n: all the others go, 2 once.
        atom back[2] = {v[0], v[static_cast<size_t>(n - 1)]};
        EXPECT_EQ(atomarray_setatoms(a, 2, back), 0);
        std::vector<long> expected;
        for (long id = 2; id < n; ++id) expected.push_back(id);
        // Compared without sorting, so the order of freeing counts too. For n = 4 the list is 2,
        // 3: object 2 appears once, at its first place, although it was stored twice.
        EXPECT_EQ(probes_freed().take(), expected);
        EXPECT_EQ(reinterpret_cast<probe *>(a->atoms[0].value.w_obj)->ob.magic, QOR_MAGIC);

        // An array that holds one object many times frees it once.
        atom same[20];
        for (atom &at : same) at = back[1];
        atom first = back[0];
        EXPECT_EQ(atomarray_setatoms(a, 1, &first), 0);  // object n is let go here
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{n}));
        // A new probe is needed because the objects 2 to n are gone by now; its id n + 1 cannot be
        // confused with theirs.
        object *extra = &make_probe(n + 1)->ob;
        for (atom &at : same) at = O(extra);
        // Object 1 is let go here, while the new object fills 20 slots for the larger arrays and 3
        // for the smaller ones. The dispose that follows must still report it a single time.
        EXPECT_EQ(atomarray_setatoms(a, static_cast<long>(n > 16 ? 20 : 3), same), 0);
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{1}));
        atomarray_dispose(a);
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{n + 1}));
        freeobject(&a->ob);
    }
}

TEST_F(Owned, ClearKeepsObjectsDisposeAndFreeDoNot) {
    t_atomarray *a = probes({1, 2}, ATOMARRAY_FLAG_FREECHILDREN);
    object *first = a->atoms[0].value.w_obj;
    object *second = a->atoms[1].value.w_obj;
    // Clearing forgets the atoms without freeing them, even when the array owns its objects. The
    // two saved pointers therefore stay valid and can be put back below.
    atomarray_clear(a);
    EXPECT_EQ(a->count, 0);
    EXPECT_TRUE(probes_freed().take().empty());
    atom back[2] = {O(first), O(second)};
    atomarray_setatoms(a, 2, back);
    atom *storage = a->atoms;
    atomarray_dispose(a);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{1, 2}));
    EXPECT_EQ(a->count, 0);
    // Dispose frees the objects and resets the count, but keeps the atom storage for later use.
    EXPECT_EQ(a->atoms, storage);

    t_atomarray *b = probes({3, 4}, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
    freeobject(&b->ob);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{3, 4}));
    freeobject(&a->ob);
}

TEST_F(Owned, RemovingOneAtomFreesOnlyWhenAsked) {
    t_atomarray *a = probes({1, 2, 3}, ATOMARRAY_FLAG_FREECHILDREN);
    object *chucked = a->atoms[0].value.w_obj;
    // Chucking hands the object back to the caller even though the array owns its contents, which
    // is why the test frees it at the end. The remaining objects move down, so object 3 is now at
    // index 1.
    atomarray_chuckindex(a, 0);
    EXPECT_TRUE(probes_freed().take().empty());
    atomarray_deleteindex_nolock(a, 1, 1);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{3}));
    // An index past the end or below zero is ignored, and object 2 stays where it is.
    atomarray_deleteindex_nolock(a, 5, 1);
    atomarray_chuckindex(a, -1);
    EXPECT_EQ(repr(a), "O2");
    EXPECT_TRUE(tail_is_zero(a));
    freeobject(chucked);
    freeobject(&a->ob);
    EXPECT_EQ(sorted(probes_freed().take()), (std::vector<long>{1, 2}));
}

// --- Single atoms --------------------------------------------------------------------------

TEST(AtomarrayIndex, InsertShiftAndRanges) {
    // A shift copies atoms within the list and never changes the count. Shifting index 1 down by
    // one overwrites slot 1 with L3 and leaves the last slot as it was, giving L1 L3 L3; shifting
    // it up pushes L3 off the end and gives L1 L2 L2. Index 3 equals the count, so it is valid for
    // an insert but not for a set.
    struct Case {
        const char *what;
        void (*op)(t_atomarray *);
        const char *expected;
    } cases[] = {
        {"insert 2", [](t_atomarray *a) { atom x = S("x"); atomarray_insertatom_atindex(a, 2, &x); }, "L1 L2 Sx L3"},
        {"insert 0", [](t_atomarray *a) { atom x = S("x"); atomarray_insertatom_atindex(a, 0, &x); }, "Sx L1 L2 L3"},
        {"insert 3 appends",
         [](t_atomarray *a) { atom x = S("x"); atomarray_insertatom_atindex(a, 3, &x); }, "L1 L2 L3 Sx"},
        {"insert 5", [](t_atomarray *a) { atom x = S("x"); atomarray_insertatom_atindex(a, 5, &x); }, "L1 L2 L3"},
        {"insert -1", [](t_atomarray *a) { atom x = S("x"); atomarray_insertatom_atindex(a, -1, &x); }, "L1 L2 L3"},
        {"prepend", [](t_atomarray *a) { atom x = S("x"); atomarray_prependatom(a, &x); }, "Sx L1 L2 L3"},
        {"append", [](t_atomarray *a) { atom x = S("x"); atomarray_appendatom(a, &x); }, "L1 L2 L3 Sx"},
        {"shift 1 down", [](t_atomarray *a) { EXPECT_EQ(atomarray_shift(a, 1, -1), 0); }, "L1 L3 L3"},
        {"shift 1 up", [](t_atomarray *a) { EXPECT_EQ(atomarray_shift(a, 1, 1), 0); }, "L1 L2 L2"},
        {"shift 3 up", [](t_atomarray *a) { EXPECT_EQ(atomarray_shift(a, 3, 1), 0); }, "L1 L2 L3"},
        {"chuck 1", [](t_atomarray *a) { atomarray_chuckindex(a, 1); }, "L1 L3"},
        {"set 2", [](t_atomarray *a) { atom x = S("x"); EXPECT_EQ(atomarray_setindex(a, 2, &x), 0); }, "L1 L2 Sx"},
        {"set 3", [](t_atomarray *a) { atom x = S("x"); EXPECT_EQ(atomarray_setindex(a, 3, &x), -1); }, "L1 L2 L3"},
    };
    for (const Case &c : cases) {
        // Each case gets a new array with exactly three slots, so inserting also has to grow the
        // storage.
        t_atomarray *a = longs({1, 2, 3});
        c.op(a);
        EXPECT_EQ(repr(a), c.expected) << c.what;
        EXPECT_TRUE(tail_is_zero(a)) << c.what;
        freeobject(&a->ob);
    }
    t_atomarray *four = longs({1, 2, 3, 4});
    atomarray_shift(four, 1, -1);
    EXPECT_EQ(repr(four), "L1 L3 L4 L4");
    // The temporary vector lives until the end of the whole statement, so its data can be read
    // during the call.
    atomarray_setatoms(four, 4, std::vector<atom>{L(1), L(2), L(3), L(4)}.data());
    // Source and target overlap here. Copying from the front would repeat L2 to the end; the
    // expected L1 L2 L2 L3 needs a copy that respects the overlap.
    atomarray_shift(four, 1, 1);
    EXPECT_EQ(repr(four), "L1 L2 L2 L3");
    freeobject(&four->ob);
}

TEST(AtomarrayIndex, AnEmptyArrayTakesOnlyIndexZero) {
    t_atomarray *a = atomarray_new(0, nullptr);
    atom x = S("x");
    atomarray_insertatom_atindex(a, 1, &x);
    EXPECT_EQ(a->count, 0);
    atomarray_insertatom_atindex(a, 0, &x);
    EXPECT_EQ(repr(a), "Sx");
    // Starts with another type and value, so the check below proves that the atom was really
    // written.
    atom out = L(9);
    EXPECT_EQ(atomarray_getindex(a, 0, &out), 0);
    // Symbols with the same name are the same pointer, so comparing addresses is enough.
    EXPECT_EQ(out.value.w_sym, gensym("x"));
    EXPECT_EQ(atomarray_getindex(a, 1, &out), -1);
    EXPECT_EQ(atomarray_getindex(a, -1, &out), -1);
    EXPECT_EQ(atomarray_getindex(a, 0, nullptr), -1);
    freeobject(&a->ob);
}

// --- Copies --------------------------------------------------------------------------------

TEST(AtomarrayCopy, CopyatomsByTheOutArgumentConvention) {
    t_atomarray *empty = atomarray_new(0, nullptr);
    // A count of zero with a null list asks for a new list. An empty array has nothing to copy and
    // reports -1 instead of allocating.
    long n = 0;
    atom *list = nullptr;
    EXPECT_EQ(atomarray_copyatoms(empty, &n, &list), -1);
    EXPECT_EQ(list, nullptr);

    t_atomarray *five = longs({1, 2, 3, 4, 5});
    atom mine[2];
    // On the way in n is the room in the caller's list, on the way out the number of atoms
    // written. Five atoms into two slots give the first two, and the call still succeeds.
    n = 2;
    list = mine;
    EXPECT_EQ(atomarray_copyatoms(five, &n, &list), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list, mine);
    EXPECT_EQ(mine[1].value.w_long, 2);

    // The _alloc form replaces a list that is too small.
    char alloc = 7;
    n = 2;
    list = mine;
    EXPECT_EQ(atomarray_copyatoms_alloc(five, &n, &list, &alloc), 0);
    EXPECT_EQ(alloc, 1);
    EXPECT_EQ(n, 5);
    // The test stops if the list was not replaced, because the next lines read a fifth atom and
    // free the list, neither of which is possible with the two atoms on the stack.
    ASSERT_NE(list, mine);
    EXPECT_EQ(list[4].value.w_long, 5);
    sysmem_freeptr(list);
    atom room[8];
    n = 8;
    list = room;
    EXPECT_EQ(atomarray_copyatoms_alloc(five, &n, &list, &alloc), 0);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(list, room);
    // An empty array resets both outputs, even though the caller offered a list with room.
    EXPECT_EQ(atomarray_copyatoms_alloc(empty, &n, &list, &alloc), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(n, 0);

    // This call lends the array's own storage instead of a copy. The pointer must not be freed,
    // and it is of no use once the array grows or is freed.
    long count = 0;
    atom *own = nullptr;
    EXPECT_EQ(atomarray_getatoms(five, &count, &own), 0);
    EXPECT_EQ(own, five->atoms);
    EXPECT_EQ(atomarray_getatoms(five, nullptr, &own), -1);
    freeobject(&empty->ob);
    freeobject(&five->ob);
}

TEST(AtomarrayCopy, DuplicateSharesObjectsCloneClonesThem) {
    t_string *text = string_new("hello");
    atom src[2] = {L(1), O(text)};
    t_atomarray *a = atomarray_newflags(2, src, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);

    // The duplicate points to the same string but gets no flags, so freeing it leaves the string
    // alone. If it inherited the ownership flag, both arrays would free the string.
    t_atomarray *dup = atomarray_duplicate(a);
    EXPECT_EQ(dup->flags, 0);
    EXPECT_EQ(dup->atoms[1].value.w_obj, &text->ob);

    // The clone keeps the flags, ownership included, so it needs a string and a lock of its own.
    t_atomarray *clone = atomarray_clone(a);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->flags, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
    EXPECT_NE(clone->lock, nullptr);
    EXPECT_NE(clone->lock, a->lock);
    object *copy = clone->atoms[1].value.w_obj;
    ASSERT_NE(copy, &text->ob);
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(copy)), "hello");
    EXPECT_EQ(atomarray_clone_to_existing(a, a), -1);
    EXPECT_EQ(atomarray_clone_to_existing(nullptr, a), -1);

    freeobject(&dup->ob);
    freeobject(&clone->ob);  // frees its own string
    freeobject(&a->ob);      // and this one the original
}

TEST(AtomarrayCopy, AnObjectThatCannotBeClonedBecomesNull) {
    probes_freed().take();
    probe *p = make_probe(41);
    atom src[2] = {O(p), L(2)};
    t_atomarray *a = atomarray_new(2, src);
    t_atomarray *clone = atomarray_clone(a);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(repr(clone), "O0 L2");
    t_atomarray *b = atomarray_new(0, nullptr);
    // Storing clones into an existing array follows the same rule as cloning an array: the slot
    // stays, but holds a null object.
    EXPECT_EQ(atomarray_setatoms_clone(b, 2, src), 0);
    EXPECT_EQ(repr(b), "O0 L2");
    for (t_atomarray *x : {a, clone, b}) freeobject(&x->ob);
    // None of the three arrays owns its contents, so the probe outlives them and is freed by the
    // test.
    EXPECT_TRUE(probes_freed().take().empty());
    freeobject(&p->ob);
    probes_freed().take();
}

// --- The class and the value protocol ---------------------------------------------------------

TEST(AtomarrayClass, RegisteredAndReachedByName) {
    symbol *nobox = gensym("nobox");
    ASSERT_NE(class_findbyname(nobox, gensym("atomarray"), nullptr), nullptr);
    atom src[2] = {L(3), L(4)};
    // The atom count travels in a pointer-sized argument, followed by the list; the remaining
    // arguments are unused and null.
    auto *a = static_cast<t_atomarray *>(object_new(nobox, gensym("atomarray"), reinterpret_cast<void *>(2L), src,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(repr(a), "L3 L4");
    atom out[1] = {S("x")};
    EXPECT_EQ(atomisatomarray(std::vector<atom>{O(a)}.data()), 1);

    // Reading the value gives an allocated copy that the caller frees; setting it replaces the
    // whole contents, so two atoms become one.
    long n = 0;
    atom *list = nullptr;
    EXPECT_EQ(object_getvalueof(&a->ob, &n, &list), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list[1].value.w_long, 4);
    sysmem_freeptr(list);
    EXPECT_EQ(object_setvalueof(&a->ob, 1, out), 0);
    EXPECT_EQ(repr(a), "Sx");
    EXPECT_EQ(reinterpret_cast<long>(object_method(a, gensym("getsize"), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr)),
              1);
    auto *clone = static_cast<t_atomarray *>(object_clone(&a->ob));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(repr(clone), "Sx");
    freeobject(&clone->ob);
    freeobject(&a->ob);
}

TEST(AtomarrayClass, ValueTextLeavesAnUnretainedArrayAlive) {
    t_atomarray *a = longs({1, 2});
    long size = 0;
    char *text = nullptr;
    EXPECT_EQ(atomarray_getvaluetext(a, &size, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[ 1, 2 ]");
    sysmem_freeptr(text);
    // The test holds no extra reference to the array, so a conversion that released its argument
    // would destroy it here. The append below shows that the array can still be changed, not just
    // that its memory is readable.
    EXPECT_EQ(a->ob.magic, QOR_MAGIC);
    atom x = L(3);
    atomarray_appendatom(a, &x);
    EXPECT_EQ(repr(a), "L1 L2 L3");
    EXPECT_EQ(atomarray_getvaluetext(nullptr, &size, &text), -1);
    freeobject(&a->ob);
}

TEST(AtomarrayClass, NullArraysAreRefused) {
    atom x = L(1);
    long n = 0;
    atom *list = nullptr;
    // The size of a missing array is 0 rather than an error code, so a loop over it does nothing.
    EXPECT_EQ(atomarray_getsize(nullptr), 0);
    EXPECT_EQ(atomarray_copyatoms(nullptr, &n, &list), -1);
    EXPECT_EQ(atomarray_cloneatoms(nullptr, &n, &list), -1);
    EXPECT_EQ(atomarray_setindex(nullptr, 0, &x), -1);
    EXPECT_EQ(atomarray_duplicate(nullptr), nullptr);
    EXPECT_EQ(atomarray_clone(nullptr), nullptr);
    EXPECT_EQ(atomarray_reserve(nullptr, 1), -1);
    EXPECT_EQ(atomarray_realloc_nolock(nullptr, 1, 0, 0), -1);
    atomarray_appendatom(nullptr, &x);
    atomarray_prependatoms(nullptr, 1, &x);
    atomarray_insertatom_atindex(nullptr, 0, &x);
    atomarray_chuckindex(nullptr, 0);
    atomarray_clear(nullptr);
    atomarray_dispose(nullptr);
    atomarray_funall(nullptr, nullptr, nullptr);
    atomarray_free(nullptr);
    EXPECT_EQ(atomarray_wrlock(nullptr), nullptr);
    EXPECT_EQ(atomarray_rdlock(nullptr), 0);
}

// --- Walks and the lock --------------------------------------------------------------------

TEST(AtomarrayWalk, FunallMayChangeTheArray) {
    // Runs once without a lock and once with one. With the lock, a walk that held it during the
    // callback would block on the append made there.
    for (long flags : {0L, long{ATOMARRAY_FLAG_USELOCK}}) {
        t_atomarray *a = longs({1, 2, 3}, flags);
        struct ctx {
            t_atomarray *a;
            std::vector<t_atom_long> seen;
        } c{a, {}};
        atomarray_funall(
            a,
            [](atom *at, void *p) {
                auto *cx = static_cast<ctx *>(p);
                // The value is noted before it is multiplied, so seen lists 1 to 4 while the array
                // ends with 10 to 40. The callback gets the array's own atom, not a copy.
                cx->seen.push_back(at->value.w_long);
                at->value.w_long *= 10;
                // The append happens in the first call, when the array is full. The storage may
                // move, so the walk has to fetch atoms and count anew for each step; that is also
                // how it reaches the fourth atom.
                if (cx->seen.size() == 1) {
                    atom x = L(4);
                    atomarray_appendatom(cx->a, &x);  // takes the lock the walk let go of
                }
            },
            &c);
        EXPECT_EQ(c.seen, (std::vector<t_atom_long>{1, 2, 3, 4}));
        EXPECT_EQ(repr(a), "L10 L20 L30 L40");
        freeobject(&a->ob);
    }
}

TEST(AtomarrayLock, FlagsMakeAndDropTheLock) {
    t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_USELOCK | 0x40);
    EXPECT_NE(a->lock, nullptr);
    EXPECT_EQ(atomarray_getflags(a), ATOMARRAY_FLAG_USELOCK | 0x40);
    EXPECT_EQ(atomarray_wrlock(a), a->lock);
    atomarray_wrunlock(a);
    EXPECT_EQ(atomarray_rdlock(a), reinterpret_cast<long>(a->lock));
    atomarray_rdunlock(a);
    // Setting flags without the lock flag destroys the lock, so no thread may hold it at this
    // point. The other bit is kept.
    atomarray_flags(a, 0x40);
    EXPECT_EQ(a->lock, nullptr);
    EXPECT_EQ(atomarray_wrlock(a), nullptr);
    EXPECT_EQ(atomarray_rdlock(a), 0);
    freeobject(&a->ob);
}

TEST(AtomarrayLock, ThreadsAppendAndReadTogether) {
    t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_USELOCK);
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([a, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread appends its own number, which lets the end of the test count how
                // many atoms of each thread arrived.
                atom x = L(t);
                atomarray_appendatom(a, &x);
                atom last;
                // Other threads may append between the size call and the read. The index stays
                // valid because the array only grows here, and this thread's own append guarantees
                // at least one atom.
                EXPECT_EQ(atomarray_getindex(a, atomarray_getsize(a) - 1, &last), 0);
            }
        });
    for (auto &th : threads) th.join();
    EXPECT_EQ(atomarray_getsize(a), kThreads * kEach);
    std::vector<int> per(kThreads, 0);
    // The atoms are read directly, without the lock, which is possible because all threads have
    // been joined.
    for (long i = 0; i < a->count; ++i) ++per[static_cast<size_t>(a->atoms[i].value.w_long)];
    for (int n : per) EXPECT_EQ(n, kEach);
    freeobject(&a->ob);
}

}  // namespace
