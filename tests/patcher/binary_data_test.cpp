// Binary data kept in dictionaries as text: the alphabet and bit order on
// known bytes, the text lengths, round trips (also through JSON text), and
// the entries a damaged document can hold (with the fuzz target's corpus).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/binary_data_checks.h"
#include "qor/qor.h"
#include "qor/qor_binarydata.h"

namespace {

// Freeing in the destructor also covers the early return of a failed ASSERT.
struct dict_holder {
    t_dictionary *d = dictionary_new();
    ~dict_holder() { object_free(d); }
};

// The text is taken from a real dictionary entry, whose layout of count, type and string object is
// checked on the way. EXPECT is used because ASSERT cannot return from a function that has a
// result.
std::string encoded(const std::vector<std::uint8_t> &bytes) {
    dict_holder h;
    EXPECT_EQ(binarydata_appendtodictionary(bytes.data(), static_cast<long>(bytes.size()), gensym("data"), gensym("png"), h.d), 0);
    object *array = nullptr;
    if (dictionary_getatomarray(h.d, gensym("data"), &array) != 0) return "<none>";
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &ac, &av);
    EXPECT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av), static_cast<t_atom_long>(bytes.size()));
    EXPECT_EQ(atom_getsym(av + 1), gensym("png"));
    // The pointer belongs to the string inside the dictionary, and the characters are copied into
    // the result before the holder frees it.
    return string_getptr(reinterpret_cast<t_string *>(atom_getobj(av + 2)));
}

// An entry as a document may hold it: [count, type, text].
t_atomarray *entry(t_atom_long count, const char *text) {
    atom av[3];
    atom_setlong(av, count);
    atom_setsym(av + 1, gensym("png"));
    atom_setobj(av + 2, reinterpret_cast<object *>(string_new(text)));
    // The flag makes the array own its string object, so freeing the array frees both.
    return atomarray_newflags(3, av, ATOMARRAY_FLAG_FREECHILDREN);
}

// This frees the array whether or not decoding worked, so each entry is good for one call. On
// success the type must be png, and on failure the output pointer must still be null.
long decode(t_atomarray *a, std::vector<std::uint8_t> *out) {
    char *bytes = nullptr;
    long n = 0;
    symbol *type = nullptr;
    const long result = atomarray_decodebinarydata(a, &bytes, &n, &type);
    if (result == 0) {
        out->assign(bytes, bytes + n);
        EXPECT_EQ(type, gensym("png"));
        sysmem_freeptr(bytes);
    } else {
        EXPECT_EQ(bytes, nullptr);
    }
    object_free(a);
    return result;
}

TEST(BinaryData, KnownBytesGiveTheirText) {
    // Each character carries 6 bits, so three bytes, 24 bits, give four characters, while a single
    // byte needs two.
    EXPECT_EQ(encoded({'a', 'b', 'c'}), "gI1X");
    EXPECT_EQ(encoded({0}), "..");
    EXPECT_EQ(encoded({255}), "+C");
    std::vector<std::uint8_t> back;
    ASSERT_EQ(decode(entry(3, "gI1X"), &back), 0);
    EXPECT_EQ(back, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST(BinaryData, OneToSevenBytesRoundTripInTheirTextLengths) {
    // The length is the bits divided by 6 and rounded up, with no padding: 4 bytes are 32 bits and
    // give 6 characters, 7 bytes are 56 bits and give 10.
    const size_t lengths[] = {2, 3, 4, 6, 7, 8, 10};
    // The fixed seed makes a failure repeat with the same bytes.
    std::mt19937 random(7);
    for (size_t n = 1; n <= 7; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint8_t> bytes(n);
            for (auto &b : bytes) b = static_cast<std::uint8_t>(random());
            const std::string text = encoded(bytes);
            EXPECT_EQ(text.size(), lengths[n - 1]) << n;
            std::vector<std::uint8_t> back;
            ASSERT_EQ(decode(entry(static_cast<t_atom_long>(n), text.c_str()), &back), 0);
            EXPECT_EQ(back, bytes) << n;
        }
    }
}

// Written as a patcher document is written and read back, the entry decodes.
TEST(BinaryData, AnEntryComesBackThroughJsonText) {
    // A thousand bytes make a text of 1334 characters, far longer than in the other round trips.
    std::vector<std::uint8_t> bytes(1000);
    std::mt19937 random(11);
    for (auto &b : bytes) b = static_cast<std::uint8_t>(random());
    dict_holder h;
    ASSERT_EQ(binarydata_appendtodictionary(bytes.data(), 1000, gensym("preview_image"), gensym("png"), h.d), 0);
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    ASSERT_EQ(jsonwriter_writedictionary(w, h.d), 0);
    ASSERT_EQ(jsonwriter_getoutput(w, &text), 0);
    // The text is parsed before the writer that produced it is freed.
    t_dictionary *read = dictionary_fromjson(*text);
    ASSERT_NE(read, nullptr);
    object_free(reinterpret_cast<object *>(w));
    object *array = nullptr;
    ASSERT_EQ(dictionary_getatomarray(read, gensym("preview_image"), &array), 0);
    char *out = nullptr;
    long n = 0;
    symbol *type = nullptr;
    ASSERT_EQ(atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(array), &out, &n, &type), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), bytes);
    EXPECT_EQ(type, gensym("png"));
    // The decoded bytes are a block of their own, freed apart from the dictionary they came from.
    sysmem_freeptr(out);
    object_free(read);
}

TEST(BinaryData, DamagedEntriesAreRefused) {
    struct Case {
        const char *what;
        t_atom_long count;
        const char *text;
        long expected;
    } cases[] = {
        {"a space", 3, "gI X", -1},
        {"a slash", 3, "gI/X", -1},
        {"a count of 0", 0, "gI1X", -1},
        {"a negative count", -3, "gI1X", -1},
        // The document's count is not trusted: the text must cover it.
        {"a text too short for its count", 3, "gI1", -1},
        {"a huge count with a short text", 1L << 40, "gI1X", -1},
        {"a longer text than needed", 1, "+C++++", 0},
    };
    // A count of 3 needs 4 characters, so "gI1" is refused. A count of 1 needs 2, so "+C++++"
    // decodes to the single byte 255 and the rest is ignored.
    for (const Case &c : cases) {
        std::vector<std::uint8_t> back;
        EXPECT_EQ(decode(entry(c.count, c.text), &back), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(back, (std::vector<std::uint8_t>{255})) << c.what;
        }
    }
    // Fewer than three atoms, a text that is no string object, null places.
    atom two[2];
    atom_setlong(two, 1);
    atom_setsym(two + 1, gensym("png"));
    std::vector<std::uint8_t> back;
    EXPECT_EQ(decode(atomarray_new(2, two), &back), -1);
    atom sym3[3] = {two[0], two[1]};
    // The characters would decode, but they are held in a symbol instead of a string object, and
    // that alone is refused.
    atom_setsym(sym3 + 2, gensym("+C"));
    EXPECT_EQ(decode(atomarray_new(3, sym3), &back), -1);
    t_atomarray *good = entry(1, "+C");
    long n = 0;
    symbol *type = nullptr;
    // decode passes all three places, so the null one needs a direct call, and the array has to be
    // freed by hand.
    EXPECT_EQ(atomarray_decodebinarydata(good, nullptr, &n, &type), -1);
    object_free(good);
    dict_holder h;
    // A length of 0 is refused before anything is stored, so no entry is left under the key.
    EXPECT_EQ(binarydata_appendtodictionary("x", 0, gensym("k"), gensym("png"), h.d), -1);
    EXPECT_FALSE(dictionary_hasentry(h.d, gensym("k")));
}

// The corpus files go through the same round-trip check that the fuzz target uses.
TEST(BinaryData, TheBinaryDataCorpusHolds) { qor::test::replay_corpus("binarydata", qor::fuzz::binary_data_roundtrip); }

}  // namespace
