// Copying dictionaries (clone, into existing ones, selected entries), comparing
// dictionaries and atom lists, and putting arguments into stored placeholders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "dictionary_helpers.h"
#include "probe_objects.h"
#include "quiet_core_table.h"
#include "race.h"
#include "qor/qor.h"
#include "qor/qor_logging.h"
#include "test_support.h"

namespace {

using qor::test::dict_holder;
using qor::test::F;
using qor::test::in_slot_order;
using qor::test::L;
using qor::test::log_caught_up;
using qor::test::log_count;
using qor::test::make_probe;
using qor::test::O;
using qor::test::ordered_keys;
using qor::test::probe;
using qor::test::probes_freed;
using qor::test::S;
using qor::test::T;
using qor::test::table_keys;

// gensym interns its text, so two calls with equal text give the same symbol pointer, and a key
// built here matches one stored earlier.
symbol *K(const char *s) { return gensym(s); }
object *Ob(void *p) { return static_cast<object *>(p); }
t_dictionary *D(void *p) { return static_cast<t_dictionary *>(p); }
// dictionary_clone_to_existing in the (source, destination) form of the other copies.
long clone_into(t_dictionary *src, t_dictionary *dst) { return dictionary_clone_to_existing(src, dst, 0); }

// A failed lookup is reported with the key but does not stop the test. The caller then gets -999,
// a value these tests never store, so a following comparison fails as well.
t_atom_long long_of(t_dictionary *d, const char *key) {
    t_atom_long v = -999;
    EXPECT_EQ(dictionary_getlong(d, K(key), &v), 0) << key;
    return v;
}

// Reads without turning strings into symbols, so a stored string comes back as its own object and
// can be compared by pointer. Null means either a null object or a value that is no object; a
// missing key also fails the expectation.
object *object_of(t_dictionary *d, const char *key) {
    atom a{};
    EXPECT_EQ(dictionary_getatom_ext(d, K(key), 0, &a), 0) << key;
    return a.type == ATOM_OBJ ? a.value.w_obj : nullptr;
}

// {a: 1, b: 2} and {b: 20, c: 30}.
void fill_ab(t_dictionary *d) {
    // Key b is in both fills with different values, 2 here and 20 in the other, so after a copy
    // its value tells which dictionary won.
    dictionary_appendlong(d, K("a"), 1);
    dictionary_appendlong(d, K("b"), 2);
}
void fill_bc(t_dictionary *d) {
    dictionary_appendlong(d, K("b"), 20);
    dictionary_appendlong(d, K("c"), 30);
}

// Raises the log level for a scope so that console lines reach the log file.
struct verbose_log {
    // The member initializer runs before the constructor body, so this holds the level from before
    // the change and the destructor can put it back.
    t_qorlog_level before = logging_get_pref_loglevel();
    verbose_log() { logging_set_pref_loglevel(QORLOG_LEVEL_DEBUG); }
    ~verbose_log() { logging_set_pref_loglevel(before); }
};

// --- Cloning ------------------------------------------------------------------------------------

TEST(DictionaryClone, NestedValuesAreCopiedSharedValuesAreNot) {
    // Taking the list empties it, so later checks see only the probes freed by this test.
    probes_freed().take();
    probe *ref = make_probe(31), *data = make_probe(32);
    dict_holder src;
    // From the append below on, src owns this dictionary. The pointer stays usable for the checks
    // while src lives.
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, K("deep"), 7);
    dictionary_appenddictionary(src, K("inner"), Ob(inner));
    dictionary_appendstring(src, K("text"), "hello");
    atom list[] = {L(1), S("two"), F(3.5)};
    dictionary_appendatoms(src, K("list"), 3, list);
    // Neither flag hands over ownership, so the test itself frees both probes at its end.
    dictionary_appendobject_flags(src, K("ref"), Ob(ref), DICTIONARY_FLAG_REFERENCE);
    dictionary_appendobject_flags(src, K("data"), Ob(data), DICTIONARY_FLAG_DATA);
    dictionary_appendsym(src, K("sym"), K("s"));
    dictionary_appendfloat(src, K("f"), 0.25);

    // The function and both methods that answer with a clone.
    struct way {
        const char *name;
        t_dictionary *(*clone)(t_dictionary *);
    };
    // Lambdas without captures convert to plain function pointers, which lets the two methods
    // share a table with the function.
    const way ways[] = {
        {"dictionary_clone", dictionary_clone},
        {"object_clone", [](t_dictionary *s) { return D(object_method(s, K("object_clone"))); }},
        {"newcopy", [](t_dictionary *s) { return D(object_method(s, K("newcopy"))); }},
    };
    for (const way &w : ways) {
        SCOPED_TRACE(w.name);
        // The holder frees the clone at the end of each round, so the check after the loop covers
        // the destruction of all three clones.
        dict_holder copy(w.clone(src));
        ASSERT_NE(copy.d, nullptr);
        EXPECT_EQ(ordered_keys(copy), ordered_keys(src));

        // An independent nested dictionary.
        object *copied_inner = object_of(copy, "inner");
        // A null here would crash the calls below, so the test stops instead of going on.
        ASSERT_NE(copied_inner, nullptr);
        EXPECT_NE(copied_inner, Ob(inner));
        EXPECT_EQ(long_of(D(copied_inner), "deep"), 7);
        // Changes an existing value and adds a key in the copy. The source must show neither,
        // which a shared nested dictionary would.
        dictionary_appendlong(D(copied_inner), K("deep"), 8);
        dictionary_appendlong(D(copied_inner), K("added"), 1);
        EXPECT_EQ(long_of(inner, "deep"), 7);
        EXPECT_FALSE(dictionary_hasentry(inner, K("added")));

        // Strings and lists are copies with the same contents.
        EXPECT_NE(object_of(copy, "text"), object_of(src, "text"));
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(copy, K("text"), &text), 0);
        EXPECT_STREQ(text, "hello");
        EXPECT_NE(object_of(copy, "list"), object_of(src, "list"));

        // Shared values are the same objects, still not owned.
        EXPECT_EQ(object_of(copy, "ref"), Ob(ref));
        EXPECT_EQ(object_of(copy, "data"), Ob(data));
    }
    EXPECT_TRUE(probes_freed().take().empty());  // no copy freed a shared probe
    dict_holder copy(dictionary_clone(src));
    EXPECT_EQ(dictionary_compare(src, copy, 0), 0);
    // src and copy still list both probes at this point. That is fine because entries stored by
    // reference or as data are not freed along with their dictionary.
    object_free(ref);
    object_free(data);
    // Drops ids 31 and 32 from the list so that they do not turn up in a later test.
    probes_freed().take();
}

TEST(DictionaryClone, KeepsTheSlotCountOfTheSource) {
    dict_holder big;
    // 945 keys in 389 slots are more than two per slot on average, so some slots must hold several
    // keys.
    for (int i = 0; i < 945; ++i) dictionary_appendlong(big, K(("slot" + std::to_string(i)).c_str()), i);
    // The checks on the copies compare against this slot count, so they mean nothing unless the
    // source really has it.
    ASSERT_TRUE(in_slot_order(table_keys(big), 389));

    dict_holder copy(dictionary_clone(big));
    EXPECT_TRUE(in_slot_order(table_keys(copy), 389));
    EXPECT_EQ(ordered_keys(copy), ordered_keys(big));
    // Growing moved the source's keys slot by slot, so keys sharing a slot may
    // list in another order than in the copy; the two are equal all the same.
    EXPECT_EQ(dictionary_compare(big, copy, 0), 0);
    EXPECT_EQ(dictionary_compare(copy, big, 0), 0);

    dict_holder dst;
    // Cloning into a dictionary replaces its whole contents, unlike the copy functions that add to
    // them. This key must therefore be gone afterwards.
    dictionary_appendlong(dst, K("old"), 1);
    EXPECT_EQ(dictionary_clone_to_existing(big, dst, 0), 0);
    EXPECT_FALSE(dictionary_hasentry(dst, K("old")));
    EXPECT_TRUE(in_slot_order(table_keys(dst), 389));
    // The same key sequence must not also fit 59 slots; otherwise the check above could pass
    // without telling the two table sizes apart.
    EXPECT_FALSE(in_slot_order(table_keys(dst), 59));
    EXPECT_EQ(ordered_keys(dst), ordered_keys(big));
    EXPECT_EQ(dictionary_compare(big, dst, 0), 0);
    EXPECT_EQ(long_of(dst, "slot944"), 944);
}

TEST(DictionaryClone, CopiesOfAnOwnedMemoryBlockAreIndependent) {
    char *block = sysmem_newptr(16);
    // 15 characters and the terminating zero fill the 16 bytes exactly.
    std::memcpy(block, "0123456789abcde", 16);
    dict_holder src;
    dictionary_appendobject_flags(src, K("raw"), Ob(block), DICTIONARY_FLAG_MEMORY);
    dict_holder copy(dictionary_clone(src));
    // A memory block is handed out as an object atom, so object_of can fetch it, but the pointer
    // is raw bytes and must not be used as an object.
    char *copied = reinterpret_cast<char *>(object_of(copy, "raw"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, block);  // each dictionary frees its own block
    EXPECT_EQ(std::memcmp(copied, block, 16), 0);
    EXPECT_EQ(dictionary_compare(src, copy, 0), 0);
    // One changed byte turns the result from equal to different, so blocks are compared by their
    // contents and not by address.
    copied[0] = 'X';
    EXPECT_EQ(dictionary_compare(src, copy, 0), 1);

    // A block never equals an object or a number under the same key.
    dict_holder other;
    // The number is stored under the same key, so the difference comes from the kind of value,
    // whichever side the block is on.
    dictionary_appendlong(other, K("raw"), 0);
    EXPECT_EQ(dictionary_compare(src, other, 0), 1);
    EXPECT_EQ(dictionary_compare(other, src, 0), 1);
}

TEST(DictionaryClone, AnObjectThatCannotBeClonedIsReportedAndLeftOut) {
    verbose_log verbose;
    probes_freed().take();
    probe *p = make_probe(41);
    // The name is copied into a string here because the expected log lines are built from it
    // several times below.
    const std::string class_name = object_classname(p)->name;
    {
        // The inner scope makes src free the probe before the last check of the test reads the
        // list.
        dict_holder src;
        dictionary_appendobject(src, K("solid"), Ob(p));  // owned by src
        atom null_object = O(nullptr);
        dictionary_appendatom(src, K("nothing"), &null_object);
        dictionary_appendlong(src, K("n"), 5);

        // Counts are taken before and after, so equal lines already in the log do not disturb the
        // result.
        const int clone_lines_before =
            log_count("dictionary_clone_cb: non-clonable entity for key solid; class is " + class_name);
        const int null_lines_before = log_count("dictionary_clone_cb: non-clonable entity for key nothing; class is <NULL>");
        dict_holder copy(dictionary_clone(src));
        // The keys of values that could not be cloned stay in the copy, in their places; what is
        // left out is the object itself.
        ASSERT_EQ(ordered_keys(copy), (std::vector<std::string>{"solid", "nothing", "n"}));
        atom a{};
        // Uses the atom directly because object_of answers null for a number too. Here the type
        // must still be an object, with a null pointer in it.
        EXPECT_EQ(dictionary_getatom(copy, K("solid"), &a), 0);
        EXPECT_EQ(a.type, ATOM_OBJ);
        EXPECT_EQ(a.value.w_obj, nullptr);
        EXPECT_EQ(long_of(copy, "n"), 5);

        dict_holder target;
        // The target already has n, so only the other two entries are candidates for the copy. The
        // failed clone still returns 0 and leaves the key solid with a null object.
        dictionary_appendlong(target, K("n"), 1);
        const int unique_lines_before =
            log_count("dictionary_copyunique_cb: non-clonable entity for key solid; class is " + class_name);
        EXPECT_EQ(dictionary_copyunique(target, src), 0);
        EXPECT_EQ(object_of(target, "solid"), nullptr);

        // Must come before the final counts: a line that has not yet reached the log would make
        // them one too low.
        ASSERT_TRUE(log_caught_up());
        EXPECT_EQ(log_count("dictionary_clone_cb: non-clonable entity for key solid; class is " + class_name),
                  clone_lines_before + 1);
        EXPECT_EQ(log_count("dictionary_clone_cb: non-clonable entity for key nothing; class is <NULL>"),
                  null_lines_before + 1);
        EXPECT_EQ(log_count("dictionary_copyunique_cb: non-clonable entity for key solid; class is " + class_name),
                  unique_lines_before + 1);
        // src still owns the probe here, so an entry in the list would mean that a copy or the
        // failed cloning had freed it.
        EXPECT_TRUE(probes_freed().take().empty());
    }
    EXPECT_EQ(probes_freed().take(), std::vector<long>{41});  // freed once, by its owner
}

// A clone taken while another thread replaces the values never sees a freed one.
TEST(DictionaryClone, CloningHoldsTheSourceAgainstWriters) {
    dict_holder src;
    // The 50 keys exist before the writer starts and it only replaces their values, so each clone
    // must count exactly 50 entries at whatever moment it is taken.
    for (int i = 0; i < 50; ++i) dictionary_appendstring(src, K(("w" + std::to_string(i)).c_str()), "start");
    std::atomic<bool> stop{false};
    // The thread uses src and stop by reference, so it must be joined before either goes out of
    // scope.
    std::thread writer([&] {
        for (int round = 0; !stop; ++round)
            for (int i = 0; i < 50; ++i)
                dictionary_appendstring(src, K(("w" + std::to_string(i)).c_str()), round % 2 ? "odd" : "even");
    });
    for (int i = 0; i < 200; ++i) {
        dict_holder copy(dictionary_clone(src));
        // The checks in this loop do not return on failure. Leaving the function early would
        // destroy a thread that is still joinable, which ends the program.
        EXPECT_EQ(dictionary_getentrycount(copy), 50);
        dict_holder into;
        EXPECT_EQ(dictionary_copy_to_existing(src, into), 0);
        EXPECT_EQ(dictionary_getentrycount(into), 50);
    }
    stop = true;
    writer.join();
}

// --- Copying into existing dictionaries --------------------------------------------------------

TEST(DictionaryCopyInto, EachFunctionPicksItsEntries) {
    struct row {
        const char *name;
        long (*copy)(t_dictionary *src, t_dictionary *dst);
        // The expected keys of the destination in order: b and c keep their places even when their
        // values are replaced, and a new key goes to the end.
        std::vector<std::string> keys;
        t_atom_long a, b;  // -1: absent
    };
    // Static so that the lambda in the table can use it without a capture, which it needs to stay
    // a plain function pointer. The null ends the list.
    static symbol *only_a[] = {gensym("a"), nullptr};
    // The source is {a: 1, b: 2}, the destination {b: 20, c: 30}. Copy and merge take both
    // entries, so b becomes 2. The nonunique form takes only keys already there: b becomes 2 and a
    // stays out. The unique form takes only missing keys: a arrives and b stays 20. The entries
    // form takes just the listed a.
    const row rows[] = {
        {"copy_to_existing", dictionary_copy_to_existing, {"b", "c", "a"}, 1, 2},
        {"merge_to_existing", dictionary_merge_to_existing, {"b", "c", "a"}, 1, 2},
        {"copy_nonunique_to_existing", dictionary_copy_nonunique_to_existing, {"b", "c"}, -1, 2},
        {"copyunique", [](t_dictionary *s, t_dictionary *d) { return dictionary_copyunique(d, s); },
         {"b", "c", "a"}, 1, 20},
        {"copyunique method",
         [](t_dictionary *s, t_dictionary *d) {
             // The method is sent to the destination with the source as its argument.
             // object_method answers with a pointer, so the error code goes through an integer of
             // pointer size.
             return static_cast<long>(reinterpret_cast<intptr_t>(object_method(d, K("copyunique"), s)));
         },
         {"b", "c", "a"}, 1, 20},
        {"copyentries", [](t_dictionary *s, t_dictionary *d) { return dictionary_copyentries(s, d, only_a); },
         {"b", "c", "a"}, 1, 20},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dict_holder src, dst;
        fill_ab(src);
        fill_bc(dst);
        EXPECT_EQ(r.copy(src, dst), 0);
        EXPECT_EQ(ordered_keys(dst), r.keys);
        // When a is expected to be absent, the key list above has already proved it, and long_of
        // would report a failure for the missing key.
        if (r.a >= 0) {
            EXPECT_EQ(long_of(dst, "a"), r.a);
        }
        EXPECT_EQ(long_of(dst, "b"), r.b);
        EXPECT_EQ(long_of(dst, "c"), 30);
        EXPECT_EQ(ordered_keys(src), (std::vector<std::string>{"a", "b"}));  // the source stays
    }
}

TEST(DictionaryCopyInto, SelfAndNullAreRefused) {
    struct row {
        const char *name;
        long (*copy)(t_dictionary *src, t_dictionary *dst);
    };
    const row rows[] = {
        {"clone_to_existing", [](t_dictionary *s, t_dictionary *d) { return dictionary_clone_to_existing(s, d, 0); }},
        {"copy_to_existing", dictionary_copy_to_existing},
        {"merge_to_existing", dictionary_merge_to_existing},
        {"copy_nonunique_to_existing", dictionary_copy_nonunique_to_existing},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dict_holder d;
        fill_ab(d);
        object *before = nullptr;
        // A string is used because its copy would be a new object. The pointer read next therefore
        // reveals even a replacement by an equal value.
        dictionary_appendstring(d, K("s"), "kept");
        dictionary_getobject_ext(d, K("s"), 0, &before);
        EXPECT_EQ(r.copy(d, d), -1);
        EXPECT_EQ(r.copy(nullptr, d), -1);
        EXPECT_EQ(r.copy(d, nullptr), -1);
        // Checked after all three refused calls, so a refusal that first emptied or changed the
        // dictionary would show here.
        EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"a", "b", "s"}));
        EXPECT_EQ(object_of(d, "s"), before);  // not replaced by a clone of itself
    }
    // The selective copies onto themselves change nothing either.
    dict_holder d;
    dictionary_appendstring(d, K("s"), "kept");
    object *before = object_of(d, "s");
    static symbol *only_s[] = {gensym("s"), nullptr};
    // Returns success, not -1 as above: each key of the source is already in the destination, so
    // nothing is left to copy.
    EXPECT_EQ(dictionary_copyunique(d, d), 0);
    // Here the listed key does exist in the source, yet the string object must stay the same one.
    EXPECT_EQ(dictionary_copyentries(d, d, only_s), 0);
    EXPECT_EQ(object_of(d, "s"), before);
}

TEST(DictionaryCopyInto, ListedEntriesComeInTheSourceOrder) {
    dict_holder src, dst;
    dictionary_appendlong(src, K("a"), 1);
    dictionary_appendlong(src, K("b"), 2);
    dictionary_appendlong(src, K("c"), 3);
    dictionary_appendlong(dst, K("z"), 0);
    // The list names c before a, but the result has a before c: the walk follows the source and
    // the list only selects. The name without an entry is skipped and is no error.
    symbol *keys[] = {K("c"), K("missing"), K("a"), nullptr};
    EXPECT_EQ(dictionary_copyentries(src, dst, keys), 0);
    EXPECT_EQ(ordered_keys(dst), (std::vector<std::string>{"z", "a", "c"}));
}

TEST(DictionaryCopyInto, ReplacedOwnedValuesAreFreedAndCopiesOwned) {
    probes_freed().take();
    probe *old_owned = make_probe(51), *shared = make_probe(52);
    {
        dict_holder src, dst;
        // The source shares probe 52 under x while the destination owns probe 51 there, so the
        // copy replaces an owned value by a shared one.
        dictionary_appendobject_flags(src, K("x"), Ob(shared), DICTIONARY_FLAG_REFERENCE);
        dictionary_appendstring(src, K("s"), "from source");
        dictionary_appendobject(dst, K("x"), Ob(old_owned));
        EXPECT_EQ(dictionary_copy_to_existing(src, dst), 0);
        // Read right after the copy, so the old value is freed by the replacement itself and not
        // later with the destination.
        EXPECT_EQ(probes_freed().take(), std::vector<long>{51});  // the destination's own value went
        EXPECT_EQ(object_of(dst, "x"), Ob(shared));
        // The copied string belongs to dst: freeing src leaves it readable.
        object_free(src.d);
        // Keeps the holder from freeing the same dictionary a second time.
        src.d = nullptr;
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(dst, K("s"), &text), 0);
        EXPECT_STREQ(text, "from source");
    }
    // Both dictionaries are gone now, and neither has freed the probe they only referred to.
    EXPECT_TRUE(probes_freed().take().empty());
    object_free(shared);
    probes_freed().take();
}

// A copy that would leave a dictionary inside itself, or free its own source
// on the way, is refused with an error, and both dictionaries stay as they
// were: the destination holding the source (at any depth), or the source
// referring to the destination.
TEST(DictionaryCopyInto, CopiesThatWouldNestADictionaryInItselfAreRefused) {
    struct form_case {
        const char *name;
        long (*copy)(t_dictionary *src, t_dictionary *dst);
    };
    const form_case forms[] = {
        {"copy", dictionary_copy_to_existing},
        {"merge", dictionary_merge_to_existing},
        {"nonunique", dictionary_copy_nonunique_to_existing},
        {"clone into", clone_into},
        {"unique", [](t_dictionary *src, t_dictionary *dst) { return dictionary_copyunique(dst, src); }},
        {"entries",
         [](t_dictionary *src, t_dictionary *dst) {
             // Covers the keys of the source in all three shapes, including the ref entry that
             // leads back to the destination. In the other shapes ref has no entry.
             symbol *keys[] = {K("k"), K("j"), K("ref"), nullptr};
             return dictionary_copyentries(src, dst, keys);
         }},
    };
    enum class shape { dst_holds_src, dst_holds_src_deeper, src_refers_to_dst };
    for (const form_case &f : forms) {
        for (shape sh : {shape::dst_holds_src, shape::dst_holds_src_deeper, shape::src_refers_to_dst}) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(static_cast<int>(sh)));
            // Declared before the scope that keeps a pointer to it, so it is destroyed after that
            // scope.
            qor::test::console heard;
            qor::test::core_table_scope scope(&heard);
            dict_holder dst;
            // A plain pointer instead of a holder, because the owner depends on the shape: the
            // destination frees it in the first two, the test itself in the third.
            t_dictionary *src = dictionary_new();
            dictionary_appendlong(src, K("k"), 1);
            dictionary_appendlong(src, K("j"), 2);
            dictionary_appendlong(dst, K("x"), 3);
            bool dst_owns_src = true;
            if (sh == shape::dst_holds_src) {
                // Stored under k, a key the source has as well. Copying k would replace this entry
                // and so free the source in the middle of its own copy.
                dictionary_appenddictionary(dst, K("k"), Ob(src));
            } else if (sh == shape::dst_holds_src_deeper) {
                // dst -> array -> dictionary -> src
                t_dictionary *mid = dictionary_new();
                dictionary_appenddictionary(mid, K("inner"), Ob(src));
                atom in_array[] = {L(0), O(mid)};
                // The flag makes the array own the dictionary inside it, so freeing the
                // destination frees the whole chain down to the source.
                t_atomarray *arr = atomarray_newflags(2, in_array, ATOMARRAY_FLAG_FREECHILDREN);
                dictionary_appendatomarray(dst, K("k"), Ob(arr));
            } else {
                dst_owns_src = false;
                // Copied over, this entry would make the destination contain itself.
                dictionary_appendobject_flags(src, K("ref"), Ob(dst.d), DICTIONARY_FLAG_REFERENCE);
            }
            const std::vector<std::string> dst_keys = ordered_keys(dst);
            EXPECT_EQ(f.copy(src, dst), -1);
            EXPECT_EQ(ordered_keys(dst), dst_keys);
            EXPECT_TRUE(heard.heard("dictionary: cannot copy a dictionary ")) << f.name;
            EXPECT_EQ(long_of(src, "k"), 1);  // the source is alive and whole
            if (!dst_owns_src) object_free(src);
        }
    }
    // An owned copy of the destination inside the source is only a snapshot:
    // copying it in is allowed.
    dict_holder dst, src;
    dictionary_appendlong(dst, K("x"), 3);
    // The clone is a separate dictionary owned by the source, so its copy in the destination leads
    // back to neither of them.
    dictionary_appenddictionary(src, K("snapshot"), Ob(dictionary_clone(dst)));
    EXPECT_EQ(dictionary_copy_to_existing(src, dst), 0);
    EXPECT_EQ(ordered_keys(dst), (std::vector<std::string>{"x", "snapshot"}));
}

// --- Comparing atom lists -----------------------------------------------------------------------

TEST(DictionaryCompareAtoms, NumbersSymbolsAndSeparators) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char *name;
        std::vector<atom> a, b;
        // The expected results, with 0 for equal and 1 for different: first with atoms compared by
        // position, then with atoms paired in whatever order.
        long ordered, unordered;
    };
    // For {1, 1, 2} against {1, 2, 2} the first 1 uses up the only partner, so the second finds
    // none and the lists differ even unordered. For floats the tolerance grows with the values: a
    // millionth of 2e6 is 2, so a gap of 1.9 is equal, while 1.0 and 1.00001 are 0.00001 apart and
    // differ. An integer never equals a float here, even at the same value.
    const row rows[] = {
        {"same order", {L(1), L(2), L(3)}, {L(1), L(2), L(3)}, 0, 0},
        {"other order", {L(1), L(2), L(3)}, {L(3), L(2), L(1)}, 1, 0},
        {"each atom matches once", {L(1), L(1), L(2)}, {L(1), L(2), L(2)}, 1, 1},
        {"different counts", {L(1), L(2)}, {L(1), L(2), L(2)}, 1, 1},
        {"both empty", {}, {}, 0, 0},
        {"integer against float", {L(1)}, {F(1.0)}, 1, 1},
        {"symbols", {S("x"), S("y")}, {S("y"), S("x")}, 1, 0},
        {"within a millionth", {F(1.0)}, {F(1.0000005)}, 0, 0},
        {"beyond a millionth", {F(1.0)}, {F(1.00001)}, 1, 1},
        {"relative to the larger", {F(-2e6)}, {F(-2e6 - 1.9)}, 0, 0},
        {"zero against a tiny number", {F(0.0)}, {F(1e-300)}, 1, 1},
        {"signed zeros", {F(0.0)}, {F(-0.0)}, 0, 0},
        {"tiny numbers within an absolute step", {F(1e-320)}, {F(2e-320)}, 0, 0},
        {"zero against a subnormal", {F(0.0)}, {F(1e-320)}, 0, 0},
        {"not a number", {F(nan)}, {F(nan)}, 1, 1},
        {"infinities", {F(inf)}, {F(inf)}, 0, 0},
        {"infinity against a number", {F(inf)}, {F(1e308)}, 1, 1},
        {"semicolons", {T(ATOM_SEMI)}, {T(ATOM_SEMI)}, 1, 1},
        {"commas", {L(1), T(ATOM_COMMA)}, {L(1), T(ATOM_COMMA)}, 1, 1},
        {"placeholders", {T(ATOM_DOLLAR, 1)}, {T(ATOM_DOLLAR, 1)}, 1, 1},
        {"empty atoms", {T(ATOM_NONE)}, {T(ATOM_NONE)}, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The counts are passed along because the data pointer of an empty vector may be null.
        const long na = static_cast<long>(r.a.size()), nb = static_cast<long>(r.b.size());
        EXPECT_EQ(dictionary_atoms_compare(na, r.a.data(), nb, r.b.data(), 0), r.ordered);
        EXPECT_EQ(dictionary_atoms_compare(na, r.a.data(), nb, r.b.data(), 1), r.unordered);
        // The separate function must agree with the general one called with the unordered flag.
        EXPECT_EQ(dictionary_atoms_compare_unordered(na, r.a.data(), nb, r.b.data()), r.unordered);
    }
    // A list with a separator differs even from itself.
    atom semi[] = {L(1), T(ATOM_SEMI)};
    EXPECT_EQ(dictionary_atoms_compare(2, semi, 2, semi, 0), 1);
}

TEST(DictionaryCompareAtoms, ObjectsByTheirClass) {
    // The probes carry different ids but are expected to compare as equal: for this class the
    // contents play no part in the result.
    probe *p = make_probe(61), *q = make_probe(62);
    t_string *s1 = string_new("text"), *s2 = string_new("text"), *s3 = string_new("texT");
    t_string *with_lock = string_new_lock("text");
    atom l123[] = {L(1), L(2), L(3)}, l321[] = {L(3), L(2), L(1)};
    t_atomarray *a1 = atomarray_new(3, l123), *a2 = atomarray_new(3, l321);
    t_dictionary *d1 = dictionary_new(), *d2 = dictionary_new(), *d3 = dictionary_new();
    dictionary_appendlong(d1, K("k"), 1);
    dictionary_appendlong(d2, K("k"), 1);
    dictionary_appendlong(d3, K("k"), 2);
    // These hold the same three numbers in opposite orders, to show whether the unordered flag is
    // passed on from the objects to the lists inside them.
    t_dictionary *l1 = dictionary_new(), *l2 = dictionary_new();
    dictionary_appendatoms(l1, K("l"), 3, l123);
    dictionary_appendatoms(l2, K("l"), 3, l321);

    struct row {
        const char *name;
        atom a, b;
        long ordered, unordered;
    };
    // The atoms only borrow the objects, so one object can appear in several rows and is freed
    // once at the end.
    const row rows[] = {
        {"the same object", O(p), O(p), 0, 0},
        {"two objects of another class", O(p), O(q), 0, 0},
        {"null and an object", O(nullptr), O(p), 1, 1},
        {"an object and null", O(p), O(nullptr), 1, 1},
        {"two nulls", O(nullptr), O(nullptr), 0, 0},
        {"different classes", O(p), O(s1), 1, 1},
        {"strings of one text", O(s1), O(s2), 0, 0},
        {"a string with its lock", O(s1), O(with_lock), 0, 0},
        {"strings of other texts", O(s1), O(s3), 1, 1},
        {"atom arrays in other orders", O(a1), O(a2), 1, 0},
        {"equal dictionaries", O(d1), O(d2), 0, 0},
        {"different dictionaries", O(d1), O(d3), 1, 1},
        {"dictionaries of lists in other orders", O(l1), O(l2), 1, 0},
        {"an object against a number", O(p), L(1), 1, 1},
        {"null against a number", O(nullptr), L(1), 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(dictionary_atoms_compare_objatom(&r.a, &r.b, 0), r.ordered);
        EXPECT_EQ(dictionary_atoms_compare_objatom(&r.a, &r.b, 1), r.unordered);
    }

    // After an equal object the next atoms still count.
    atom x1[] = {O(p), L(1)}, x2[] = {O(p), L(2)};
    // The objects are equal and only the numbers 1 and 2 differ, so a comparison that stopped at
    // the first equal object would wrongly answer 0.
    EXPECT_EQ(dictionary_atoms_compare(2, x1, 2, x2, 0), 1);
    EXPECT_EQ(dictionary_atoms_compare(2, x1, 2, x2, 1), 1);
    // Unordered lists pair each object with one equal object of the other list.
    atom y1[] = {O(s1), O(s3)}, y2[] = {O(s3), O(s2)};
    // By position, "text" meets "texT" and the lists differ. Unordered, s1 pairs with s2 by its
    // text and s3 with itself, so nothing is left over.
    EXPECT_EQ(dictionary_atoms_compare(2, y1, 2, y2, 0), 1);
    EXPECT_EQ(dictionary_atoms_compare(2, y1, 2, y2, 1), 0);

    // None of these objects owns another, so each is freed separately.
    for (void *o : {Ob(p), Ob(q), Ob(s1), Ob(s2), Ob(s3), Ob(with_lock), Ob(a1), Ob(a2), Ob(d1), Ob(d2), Ob(d3),
                    Ob(l1), Ob(l2)})
        object_free(o);
    probes_freed().take();
}

// --- Comparing dictionaries ---------------------------------------------------------------------

TEST(DictionaryCompare, KeysValuesAndStrings) {
    dict_holder a, b;
    EXPECT_EQ(dictionary_compare(a, b, 0), 0);  // both empty

    dictionary_appendlong(a, K("n"), 1);
    dictionary_appendstring(a, K("s"), "word");
    dictionary_appendlong(b, K("n"), 1);
    dictionary_appendsym(b, K("s"), K("word"));
    // A string equals a symbol of the same text. The comparison also alters a: its string entry is
    // a symbol from then on, as the next check shows.
    EXPECT_EQ(dictionary_compare(a, b, 0), 0);
    EXPECT_FALSE(dictionary_entryisstring(a, K("s")));  // read as a symbol for good

    // The order of storing does not count.
    dict_holder c;
    dictionary_appendsym(c, K("s"), K("word"));
    dictionary_appendlong(c, K("n"), 1);
    EXPECT_EQ(dictionary_compare(a, c, 0), 0);

    struct row {
        const char *name;
        void (*change)(t_dictionary *);
    };
    // Replacing n by m keeps the number of entries at two, so a comparison of counts alone would
    // miss it. In the second row the value 1 stays and only its type changes.
    const row rows[] = {
        {"another value", [](t_dictionary *d) { dictionary_appendlong(d, K("n"), 2); }},
        {"another type", [](t_dictionary *d) { dictionary_appendfloat(d, K("n"), 1.0); }},
        {"an extra key", [](t_dictionary *d) { dictionary_appendlong(d, K("extra"), 0); }},
        {"a missing key", [](t_dictionary *d) { dictionary_deleteentry(d, K("n")); }},
        {"another key", [](t_dictionary *d) {
             dictionary_deleteentry(d, K("n"));
             dictionary_appendlong(d, K("m"), 1);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each change works on a fresh clone, so the rows do not build on one another and b stays
        // as the reference.
        dict_holder changed(dictionary_clone(b));
        r.change(changed);
        // Tried in both directions and with both settings of the flag: an extra key must be
        // noticed whichever side has it, and the unordered mode must not hide it.
        EXPECT_EQ(dictionary_compare(b, changed, 0), 1);
        EXPECT_EQ(dictionary_compare(changed, b, 1), 1);
    }
    EXPECT_EQ(dictionary_compare(a, nullptr, 0), 1);
    EXPECT_EQ(dictionary_compare(nullptr, a, 0), 1);
}

TEST(DictionaryCompare, TheUnorderedFlagReachesNestedLists) {
    dict_holder a, b;
    atom l123[] = {L(1), L(2), L(3)}, l321[] = {L(3), L(2), L(1)};
    t_dictionary *ia = dictionary_new(), *ib = dictionary_new();
    dictionary_appendatoms(ia, K("l"), 3, l123);
    dictionary_appendatoms(ib, K("l"), 3, l321);
    // The nested dictionaries now belong to a and b and are freed with them.
    dictionary_appenddictionary(a, K("inner"), Ob(ia));
    dictionary_appenddictionary(b, K("inner"), Ob(ib));
    EXPECT_EQ(dictionary_compare(a, b, 0), 1);
    EXPECT_EQ(dictionary_compare(a, b, 1), 0);
    // The method answers the same.
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(a.d, K("compare"), b.d, reinterpret_cast<void *>(0))), 1);
    // Method arguments travel as pointers, so the flag is cast to one and the answer cast back to
    // an integer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(a.d, K("compare"), b.d, reinterpret_cast<void *>(1))), 0);
    // A semicolon in a value makes a dictionary differ from itself.
    atom semi[] = {L(1), T(ATOM_SEMI)};
    // Added last, because from here on a no longer equals even itself and the comparisons above
    // would fail.
    dictionary_appendatoms(a, K("semi"), 2, semi);
    EXPECT_EQ(dictionary_compare(a, a, 0), 1);
}

// --- Arguments ----------------------------------------------------------------------------------

std::string texts(long n, const atom *av) {
    std::string out;
    for (long i = 0; i < n; ++i) {
        if (i) out += " ";
        // String objects are printed in quotes and symbols without, so the expected texts below
        // also tell which of the two is stored.
        if (atomisstring(&av[i]))
            out += std::string("\"") + string_getptr(reinterpret_cast<t_string *>(av[i].value.w_obj)) + "\"";
        else
            out += atom_string(&av[i]);
    }
    return out;
}

std::string stored_texts(t_dictionary *d, const char *key) {
    long n = 0;
    atom *av = nullptr;
    // Strings are left as strings here; turned into symbols, they would lose the quotes that the
    // checks rely on.
    EXPECT_EQ(dictionary_getatoms_ext(d, K(key), 0, &n, &av), 0);
    return texts(n, av);
}

TEST(DictionaryReplaceArgs, PlaceholdersTakeTheArguments) {
    // Arguments count from 0: #0 stands for id and #1 for bar, while #5 lies beyond the list.
    atom args[] = {S("id"), S("bar")};
    struct row {
        const char *name;
        std::vector<atom> stored;
        // Nonzero leaves a placeholder without an argument as it is; with 0 it becomes the number
        // 0.
        char keep;
        long result;
        std::string after, previous;
    };
    // In "#1-left 3" only the #1 is exchanged, giving bar-left, and the 3 stays. "#5 x" becomes "0
    // x" and counts as a change, but with keep set nothing changes and the result is 0. With # as
    // the marker, $1 is ordinary text.
    const row rows[] = {
        {"a placeholder and a word", {S("#1"), S("foo")}, 0, 1, "bar foo", "#1 foo"},
        {"argument 0", {S("#0")}, 0, 1, "id", "#0"},
        {"more text after the number", {S("#1-left"), L(3)}, 0, 1, "bar-left 3", "#1-left 3"},
        {"a missing argument becomes 0", {S("#5"), S("x")}, 0, 1, "0 x", "#5 x"},
        {"a kept missing argument changes nothing", {S("#5"), S("x")}, 1, 0, "#5 x", ""},
        {"no placeholder", {S("foo"), L(1), F(2.5)}, 0, 0, "foo 1 2.50", ""},
        {"another marker", {S("$1"), S("foo")}, 0, 0, "$1 foo", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dict_holder d;
        dictionary_appendatoms(d, K("args"), static_cast<long>(r.stored.size()), r.stored.data());
        // Both outputs start with values that a call without replacements must overwrite, so the
        // checks for 0 and null below prove that they are set.
        long prevc = -1;
        atom *prevv = reinterpret_cast<atom *>(1);
        EXPECT_EQ(dictionary_replaceargs(d, K("args"), 2, args, '#', r.keep, &prevc, &prevv), r.result);
        EXPECT_EQ(stored_texts(d, "args"), r.after);
        if (r.result) {
            ASSERT_NE(prevv, nullptr);
            EXPECT_EQ(texts(prevc, prevv), r.previous);
            // The array of previous values belongs to the caller, who frees it after each call
            // that replaced something.
            sysmem_freeptr(prevv);
        } else {
            EXPECT_EQ(prevc, 0);
            EXPECT_EQ(prevv, nullptr);
        }
    }
}

TEST(DictionaryReplaceArgs, SingleValuesStringsAndMissingKeys) {
    atom args[] = {S("id"), S("bar")};
    dict_holder d;
    long prevc = -1;
    atom *prevv = nullptr;
    // A missing key is no error: the answer is 0, as for a value without placeholders.
    EXPECT_EQ(dictionary_replaceargs(d, K("missing"), 2, args, '#', 0, &prevc, &prevv), 0);
    EXPECT_EQ(prevc, 0);
    EXPECT_EQ(prevv, nullptr);

    // A single stored symbol.
    dictionary_appendsym(d, K("one"), K("#1"));
    EXPECT_EQ(dictionary_replaceargs(d, K("one"), 2, args, '#', 0, &prevc, &prevv), 1);
    EXPECT_EQ(stored_texts(d, "one"), "bar");
    EXPECT_EQ(texts(prevc, prevv), "#1");
    sysmem_freeptr(prevv);

    // Strings: a replaced one is gone from the dictionary and comes back as a
    // symbol; an untouched one stays stored and is a symbol among the values before.
    dictionary_appendstring(d, K("text"), "#1");
    EXPECT_EQ(dictionary_replaceargs(d, K("text"), 2, args, '#', 0, &prevc, &prevv), 1);
    // No quotes: the string became the symbol bar, since the argument is a symbol.
    EXPECT_EQ(stored_texts(d, "text"), "bar");
    // Stops the test on another count, because the next line reads the first element.
    ASSERT_EQ(prevc, 1);
    EXPECT_EQ(prevv[0].type, ATOM_SYM);
    EXPECT_EQ(texts(prevc, prevv), "#1");
    sysmem_freeptr(prevv);

    t_string *placeholder = string_new("#1-x"), *plain = string_new("plain");
    atom mixed[] = {O(placeholder), O(plain)};
    // The array owns both strings, and the dictionary owns the array once it is appended, so the
    // test frees neither.
    t_atomarray *arr = atomarray_newflags(2, mixed, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, K("mixed"), Ob(arr));
    EXPECT_EQ(dictionary_replaceargs(d, K("mixed"), 2, args, '#', 0, &prevc, &prevv), 1);
    // Inside an array a string stays a string after the exchange, as the quotes show, unlike the
    // single stored string above.
    EXPECT_EQ(stored_texts(d, "mixed"), "\"bar-x\" \"plain\"");
    ASSERT_EQ(prevc, 2);
    // Symbols are never freed, so the caller only has to free the array and not the single values
    // in it.
    EXPECT_EQ(prevv[0].type, ATOM_SYM);
    EXPECT_EQ(prevv[1].type, ATOM_SYM);
    EXPECT_EQ(texts(prevc, prevv), "#1-x plain");
    sysmem_freeptr(prevv);

    // Callers may leave out the values before.
    dictionary_appendsym(d, K("again"), K("#0"));
    EXPECT_EQ(dictionary_replaceargs(d, K("again"), 2, args, '#', 0, nullptr, nullptr), 1);
    EXPECT_EQ(stored_texts(d, "again"), "id");
}

TEST(DictionaryReplaceArgs, ValuesTheDictionaryDoesNotOwnAreLeftToTheirOwner) {
    atom args[] = {S("id"), S("bar")};
    dict_holder d;
    t_string *theirs = string_new("#1");
    dictionary_appendobject_flags(d, K("ref"), Ob(theirs), DICTIONARY_FLAG_REFERENCE);
    long prevc = 0;
    atom *prevv = nullptr;
    // The replacement changes the entry of the dictionary and not the string it refers to, so the
    // owner still finds #1 in it.
    EXPECT_EQ(dictionary_replaceargs(d, K("ref"), 2, args, '#', 0, &prevc, &prevv), 1);
    EXPECT_STREQ(string_getptr(theirs), "#1");  // still alive and unchanged
    EXPECT_EQ(stored_texts(d, "ref"), "bar");
    sysmem_freeptr(prevv);
    // The entry now holds a symbol, so the dictionary no longer refers to this string.
    object_free(theirs);

    // A memory block holds no placeholders.
    char *block = sysmem_newptr(8);
    // Three bytes are the two characters and the terminating zero, which lets the block be read as
    // text below.
    std::memcpy(block, "#1", 3);
    dictionary_appendobject_flags(d, K("raw"), Ob(block), DICTIONARY_FLAG_MEMORY);
    EXPECT_EQ(dictionary_replaceargs(d, K("raw"), 2, args, '#', 0, &prevc, &prevv), 0);
    // The dictionary owns the block and frees it with its holder, so the block is still valid here
    // and the test must not free it.
    EXPECT_STREQ(block, "#1");
}

}  // namespace
