// The kernel-internal small containers and utilities: the fifo, resizing a
// lock-free queue, the mutex object and ASCII lower-casing. They are hidden
// in the library, so this program builds their sources once more (see
// tests/CMakeLists.txt) and takes everything else from the library.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "kernel/containers/containers.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

symbol *S(const char *s) { return gensym(s); }

// --- Fifo -----------------------------------------------------------------------

struct fifo_holder {
    // May be null: when fifo_new fails, or when a test has freed the fifo itself and cleared this
    // so that the destructor does not free it twice.
    t_fifo *f;
    explicit fifo_holder(t_atom_long limit) : f(fifo_new(limit)) {}
    ~fifo_holder() {
        if (f) freeobject(&f->ob);
    }
};

// Reads the underlying list directly. Index 0 is the newest item, so the result runs from newest
// to oldest.
std::vector<void *> items(t_fifo *f) {
    std::vector<void *> out;
    for (long i = 0; i < fifo_getitemcount(f); ++i) out.push_back(linklist_getindex(f->list, i));
    return out;
}

// Casts every item to a symbol, so use it just for fifos that hold nothing else.
std::vector<std::string> names(t_fifo *f) {
    std::vector<std::string> out;
    for (void *p : items(f)) out.emplace_back(static_cast<symbol *>(p)->name);
    return out;
}

std::vector<std::string> names(long count, const atom *atoms) {
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(atom_gettype(atoms + i), ATOM_SYM);
        out.emplace_back(atom_getsym(atoms + i)->name);
    }
    return out;
}

TEST(Fifo, ANewFifoIsEmptyAndKeepsItsItems) {
    fifo_holder h(10);
    ASSERT_NE(h.f, nullptr);
    EXPECT_EQ(object_classname(h.f), S("fifo"));
    EXPECT_NE(class_findbyname(S("nobox"), S("fifo"), nullptr), nullptr);
    EXPECT_EQ(h.f->limit, 10);
    EXPECT_EQ(h.f->keepitems, 1);
    EXPECT_EQ(fifo_getitemcount(h.f), 0);
    EXPECT_EQ(fifo_contains(h.f, S("a")), 0);
}

TEST(Fifo, TheLimitDropsTheOldestAndAddingMovesToTheFront) {
    fifo_holder h(3);
    ASSERT_NE(h.f, nullptr);
    EXPECT_EQ(fifo_add_unique(h.f, S("a")), nullptr);
    EXPECT_EQ(fifo_add_unique(h.f, S("b")), nullptr);
    EXPECT_EQ(fifo_add_unique(h.f, S("c")), nullptr);
    // Adding returns the item pushed out by the limit, or null if none was. Here c, b, a is full
    // at 3, so d goes in front and a comes back.
    EXPECT_EQ(fifo_add_unique(h.f, S("d")), S("a"));
    EXPECT_EQ(names(h.f), (std::vector<std::string>{"d", "c", "b"}));
    // Moving an item that is already held leaves the count at 3, so nothing is dropped: d, c, b
    // becomes b, d, c.
    EXPECT_EQ(fifo_add_unique(h.f, S("b")), nullptr);
    EXPECT_EQ(names(h.f), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(fifo_add_unique(h.f, S("b")), nullptr);  // already the newest: nothing changes
    EXPECT_EQ(names(h.f), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(fifo_contains(h.f, S("c")), 1);
    EXPECT_EQ(fifo_contains(h.f, S("a")), 0);
    EXPECT_EQ(fifo_getitemcount(h.f), 3);
}

TEST(Fifo, ClearingEmptiesTheFifoWithoutFreeingItems) {
    fifo_holder h(3);
    ASSERT_NE(h.f, nullptr);
    // A real object serves as the item because its class name can be asked for afterwards, which
    // shows that it is still alive.
    t_linklist *item = linklist_new();
    fifo_add_unique(h.f, item);
    fifo_add_unique(h.f, S("x"));
    fifo_clear(h.f);
    EXPECT_EQ(fifo_getitemcount(h.f), 0);
    // Clearing keeps the list object itself, so the fifo can be filled again straight away.
    EXPECT_NE(h.f->list, nullptr);
    EXPECT_EQ(object_classname(item), S("linklist"));  // still valid
    fifo_add_unique(h.f, item);
    EXPECT_EQ(fifo_contains(h.f, item), 1);
    freeobject(&h.f->ob);  // nor does freeing the fifo free it
    h.f = nullptr;
    EXPECT_EQ(object_classname(item), S("linklist"));
    // Ownership stayed with the test throughout, so the item is freed here.
    freeobject(reinterpret_cast<object *>(item));
}

TEST(Fifo, SymbolsRoundTripThroughAtomsNewestFirst) {
    fifo_holder h(10);
    ASSERT_NE(h.f, nullptr);
    for (const char *s : {"one", "two", "three", "four"}) fifo_add_unique(h.f, S(s));
    long count = 0;
    atom *atoms = nullptr;
    // Allocates the array and hands it to the caller, who releases it with sysmem_freeptr as
    // below.
    fifo_symbols_toatoms_newestfirst(h.f, &count, &atoms);
    ASSERT_NE(atoms, nullptr);
    EXPECT_EQ(names(count, atoms), (std::vector<std::string>{"four", "three", "two", "one"}));
    // Both options read from the last atom to the first. Each item is added at the front, so a
    // newest-first array gives back the same order. The two agree here because no name occurs
    // twice.
    for (long options : {0L, 2L}) {
        fifo_holder copy(10);
        ASSERT_NE(copy.f, nullptr);
        fifo_symbols_fromatoms(copy.f, count, atoms, options);
        EXPECT_EQ(names(copy.f), (std::vector<std::string>{"four", "three", "two", "one"})) << "options " << options;
    }
    fifo_holder reversed(10);  // option 4: first to last, so the last atom ends up newest
    ASSERT_NE(reversed.f, nullptr);
    fifo_symbols_fromatoms(reversed.f, count, atoms, 4);
    EXPECT_EQ(names(reversed.f), (std::vector<std::string>{"one", "two", "three", "four"}));
    sysmem_freeptr(atoms);
}

TEST(Fifo, ReadingAtomsKeepsTheLimitAndOnlyOption2RefusesDuplicates) {
    std::vector<atom> in(5);
    const char *texts[] = {"a", "b", "a", "c", "d"};
    for (size_t i = 0; i < in.size(); ++i) atom_setsym(&in[i], S(texts[i]));
    fifo_holder plain(4);
    ASSERT_NE(plain.f, nullptr);
    fifo_symbols_fromatoms(plain.f, 5, in.data(), 0);  // d, c, a, b, a added at the front in turn
    // After four atoms the fifo holds b, a, c, d. The fifth, a, goes in front as a second copy and
    // the limit of 4 pushes out d.
    EXPECT_EQ(names(plain.f), (std::vector<std::string>{"a", "b", "a", "c"}));
    fifo_holder unique(4);
    ASSERT_NE(unique.f, nullptr);
    fifo_symbols_fromatoms(unique.f, 5, in.data(), 2);
    // With option 2 the last a finds b, a, c, d and is moved rather than added, so the count stays
    // at 4 and d survives.
    EXPECT_EQ(names(unique.f), (std::vector<std::string>{"a", "b", "c", "d"}));
    fifo_symbols_fromatoms(unique.f, 0, in.data(), 2);  // nothing
    // A zero or negative count leaves the present items alone; it does not clear the fifo.
    fifo_symbols_fromatoms(unique.f, -1, in.data(), 2);
    EXPECT_EQ(fifo_getitemcount(unique.f), 4);
}

TEST(Fifo, AnEmptyFifoWritesNoAtoms) {
    fifo_holder h(3);
    ASSERT_NE(h.f, nullptr);
    long count = 77;
    // A made-up address that is compared but not read. Both outputs stay untouched for an empty
    // fifo, so callers must set them before the call.
    atom *atoms = reinterpret_cast<atom *>(0x10);
    fifo_symbols_toatoms_newestfirst(h.f, &count, &atoms);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(atoms, reinterpret_cast<atom *>(0x10));
}

TEST(Fifo, NullFifosAreHarmless) {
    EXPECT_EQ(fifo_getitemcount(nullptr), 0);
    EXPECT_EQ(fifo_contains(nullptr, S("a")), 0);
    EXPECT_EQ(fifo_add_unique(nullptr, S("a")), nullptr);
    fifo_clear(nullptr);
    long count = 0;
    atom *atoms = nullptr;
    fifo_symbols_toatoms_newestfirst(nullptr, &count, &atoms);
    EXPECT_EQ(atoms, nullptr);
    fifo_symbols_fromatoms(nullptr, 0, nullptr, 0);
}

// --- Resizing a lock-free queue -------------------------------------------------

TEST(LockFreeQueueResize, TheSamePowersOfTwoChangeNothing) {
    t_lockfreequeue *q = lockfreequeue_new(33, 3);
    ASSERT_NE(q, nullptr);
    // Kept so that the comparison below shows that a refused resize did not replace the buffer.
    char *buffer = q->buffer;
    // Sizes are compared after rounding up to powers of two: 40 becomes 64 and 3 becomes 4, which
    // the queue already has, so the answer is -1.
    EXPECT_EQ(lockfreequeue_resize(q, 64, 4), -1);
    EXPECT_EQ(lockfreequeue_resize(q, 40, 3), -1);
    EXPECT_EQ(q->buffer, buffer);
    EXPECT_EQ(q->capacity, 64);
    EXPECT_EQ(q->elementsize, 4);
    // 100 rounds up to 128, and the span is twice that, 256.
    EXPECT_EQ(lockfreequeue_resize(q, 100, 16), 0);
    EXPECT_EQ(q->capacity, 128);
    EXPECT_EQ(q->span, 256);
    EXPECT_EQ(q->elementsize, 16);
    EXPECT_EQ(q->copysize, 16);
    ASSERT_NE(q->buffer, nullptr);
    // The new buffer has to be zero throughout, all 128 * 16 = 2048 bytes. ASSERT stops at the
    // first wrong byte instead of reporting each one.
    for (int i = 0; i < 128 * 16; ++i) ASSERT_EQ(q->buffer[i], 0);
    lockfreequeue_free(q);
}

TEST(LockFreeQueueResize, ValuesOutOfRangeAreRefused) {
    t_lockfreequeue *q = lockfreequeue_new(4, 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(lockfreequeue_resize(q, 0, 8), -1);
    EXPECT_EQ(lockfreequeue_resize(q, 4, 0), -1);
    EXPECT_EQ(lockfreequeue_resize(q, -4, 8), -1);
    // 2^30 is the largest capacity; one more is refused, not rounded up to 2^31.
    EXPECT_EQ(lockfreequeue_resize(q, (t_atom_long{1} << 30) + 1, 8), -1);
    EXPECT_EQ(lockfreequeue_resize(nullptr, 4, 8), -2);
    EXPECT_EQ(q->capacity, 4);  // untouched
    int64_t v = 3;
    EXPECT_EQ(lockfreequeue_push(q, &v), 0);
    lockfreequeue_free(q);
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before the oversized request.
#define SKIP_WITH_SANITIZER_ALLOCATOR() \
    if (qor::test::under_sanitizer()) GTEST_SKIP() << "the sanitizers' allocator stops at an impossible size"

TEST(LockFreeQueueResize, AFailedResizeLeavesAQueueThatRefusesEverythingUntilResizedAgain) {
    SKIP_WITH_SANITIZER_ALLOCATOR();
    t_lockfreequeue *q = lockfreequeue_new(4, 8);
    ASSERT_NE(q, nullptr);
    // Each size is within its own limit, so the call passes the range check and fails at the
    // allocation, with -4. The old buffer is gone by then rather than kept as a fallback.
    EXPECT_EQ(lockfreequeue_resize(q, t_atom_long{1} << 30, t_atom_long{1} << 30), -4);  // 2^60 bytes
    EXPECT_EQ(q->buffer, nullptr);
    int64_t v = 1;
    // 1 is the ordinary code for full and for empty, so a producer sees a full queue and a
    // consumer an empty one.
    EXPECT_EQ(lockfreequeue_push(q, &v), 1);
    EXPECT_EQ(lockfreequeue_pop(q, &v), 1);
    EXPECT_EQ(lockfreequeue_isempty(q), 1);
    // These equal the sizes from before the failure, yet they do not count as unchanged.
    EXPECT_EQ(lockfreequeue_resize(q, 4, 8), 0);  // the earlier sizes make a buffer again
    EXPECT_EQ(lockfreequeue_push(q, &v), 0);
    lockfreequeue_free(q);
}

// --- Mutex objects ----------------------------------------------------------------

struct mutex_holder {
    mutex_object *m;
    explicit mutex_holder(long flags) : m(mutex_object_new(flags)) {}
    ~mutex_holder() {
        if (m) freeobject(&m->ob);
    }
};

TEST(MutexObject, Flag2MakesARecursiveMutex) {
    // 3 sets both flags, and the recursive one wins over the error-checking one.
    for (long flags : {2L, 3L}) {
        mutex_holder h(flags);
        ASSERT_NE(h.m, nullptr);
        EXPECT_EQ(object_classname(h.m), S("mutex_object"));
        EXPECT_EQ(systhread_mutex_lock(h.m->mutex), 0);
        // The owner may lock again, but every lock needs its own unlock.
        EXPECT_EQ(systhread_mutex_lock(h.m->mutex), 0) << "flags " << flags;
        EXPECT_EQ(systhread_mutex_unlock(h.m->mutex), 0);
        EXPECT_EQ(systhread_mutex_unlock(h.m->mutex), 0);
    }
}

TEST(MutexObject, Flag1MakesAnErrorCheckingMutex) {
    mutex_holder h(1);
    ASSERT_NE(h.m, nullptr);
    EXPECT_EQ(systhread_mutex_unlock(h.m->mutex), EPERM);  // not held
    EXPECT_EQ(systhread_mutex_lock(h.m->mutex), 0);
    // The owner's second lock reports an error instead of blocking.
    EXPECT_EQ(systhread_mutex_lock(h.m->mutex), EDEADLK);
    EXPECT_EQ(systhread_mutex_unlock(h.m->mutex), 0);
}

TEST(MutexObject, OtherFlagsMakeAPlainMutex) {
    for (long flags : {0L, 4L}) {
        mutex_holder h(flags);
        ASSERT_NE(h.m, nullptr);
        EXPECT_EQ(systhread_mutex_lock(h.m->mutex), 0);
        // trylock, because a second plain lock from the same thread would hang the test.
        EXPECT_EQ(systhread_mutex_trylock(h.m->mutex), EBUSY) << "flags " << flags;  // not recursive
        EXPECT_EQ(systhread_mutex_unlock(h.m->mutex), 0);
    }
}

// --- Lower-casing ---------------------------------------------------------------

TEST(LowerString, OnlyTheAsciiCapitalsChange) {
    // The characters @ and [ stand just outside A to Z, and ` and { just outside a to z, which
    // catches a range that is off by one. The bytes from 0x80 up include two UTF-8 capitals that
    // must stay as they are.
    std::string text = "AbCXYZ 09 @[`{ Hello, WORLD! \xC3\x84\xC3\x96 \x80\xFF";
    lower_string(text.data());
    EXPECT_EQ(text, "abcxyz 09 @[`{ hello, world! \xC3\x84\xC3\x96 \x80\xFF");
    std::string empty;
    // data() points at the terminator here, so there is nothing to change.
    lower_string(empty.data());
    EXPECT_EQ(empty, "");
    lower_string(nullptr);
}

}  // namespace
