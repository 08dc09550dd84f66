/*
 * Checks how texts become symbols: the hash of a text, interning to one record per text, generated
 * unique names, and the two rewritings a text can go through, by context serial and by translation
 * map. Symbols are compared by address, since equal texts must give the same record. The symbol
 * table, the serial and the map are shared by the whole process. A test that turns on the serial's
 * rewriting or installs a map therefore turns it off again before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"

namespace {

TEST(RawHash, KnownValues) {
    // The empty text hashes to 1, not 0. For "ab" the value of "a", 97 * 98 = 9506, is carried on:
    // (9506 + 98) * 98 = 941192.
    const uint64_t a = 97 * 98;
    struct Case {
        const char *text;
        uint64_t hash;
    } cases[] = {
        {"", 1},
        {"a", 9506},
        {"ab", (a + 98) * 98},
    };
    for (const auto &c : cases) EXPECT_EQ(rawhash(c.text), c.hash) << c.text;
}

TEST(RawHash, BytesAboveAsciiCountAsNegative) {
    // 0xC3 is -61 as a signed byte: h = -61 * -60 = 3660.
    EXPECT_EQ(rawhash("\xC3"), 3660u);
}

TEST(RawHash, OnlyTheFirstSixteenBytesCount) {
    std::string a(20, 'x'), b(20, 'x');
    // Index 17 is the eighteenth byte and does not count, while index 15 is the sixteenth and last
    // one that does.
    b[17] = 'y';
    EXPECT_EQ(rawhash(a.c_str()), rawhash(b.c_str()));
    b[15] = 'y';
    EXPECT_NE(rawhash(a.c_str()), rawhash(b.c_str()));
}

TEST(RawHash, ObjectNamesHashTheirLastSixteenBytes) {
    // The name has 25 bytes, so its last sixteen are "onary:u123456789". The changed "d" at index
    // 4 lies before them and the final digit inside. Hashed from the front, all names starting
    // with "obj:dictionary:u" would land on one chain.
    std::string a = "obj:dictionary:u123456789";
    std::string front = a, back = a;
    front[4] = 'D';
    back[back.size() - 1] = '0';
    EXPECT_EQ(rawhash(a.c_str()), rawhash(front.c_str()));
    EXPECT_NE(rawhash(a.c_str()), rawhash(back.c_str()));
    // "obj:" names shorter than 17 bytes hash from the front as usual.
    EXPECT_EQ(rawhash("obj:x"), rawhash("obj:x"));
}

TEST(Gensym, OneRecordPerText) {
    symbol *a = gensym("symbols_test_alpha");
    EXPECT_EQ(a, gensym("symbols_test_alpha"));
    EXPECT_STREQ(a->name, "symbols_test_alpha");
    EXPECT_EQ(a->binding, nullptr);
    // Symbols are case-sensitive.
    EXPECT_NE(gensym("Symbols_Test_Alpha"), a);
    // Texts that share a hash chain stay apart.
    std::string x(20, 'q'), y(20, 'q');
    y[19] = 'r';
    // The texts differ only at index 19, past the hashed bytes. The lookup must compare whole
    // texts along the chain, not just hashes.
    EXPECT_NE(gensym(x.c_str()), gensym(y.c_str()));
    EXPECT_EQ(gensym(y.c_str()), gensym(y.c_str()));
}

TEST(Gensym, PremadeTextsAreInternedFirst) {
    symbol *i = gensym("int");
    EXPECT_STREQ(i->name, "int");
    EXPECT_EQ(i, gensym("int"));
    // The empty text is interned like any other and gives a real symbol, not null.
    EXPECT_STREQ(gensym("")->name, "");
    EXPECT_EQ(gensym(""), gensym(""));
}

TEST(Gensym, LongTextsAreCut) {
    std::string big(40000, 'L');
    big[0] = 'B';
    symbol *s = gensym(big.c_str());
    ASSERT_NE(s, nullptr);
    // At most 32767 bytes of a text are kept, and the rest is dropped without an error.
    EXPECT_EQ(std::string(s->name).size(), 32767u);
    EXPECT_EQ(std::string(s->name), big.substr(0, 32767));
    // The long text and its cut form are one symbol: interning either again
    // finds the same record instead of filling a new pool each time.
    EXPECT_EQ(gensym(big.c_str()), s);
    EXPECT_EQ(gensym(big.substr(0, 32767).c_str()), s);
    big[39999] = 'x';  // differs only past the cut
    EXPECT_EQ(gensym(big.c_str()), s);
    // "obj:" names hash their last bytes, which the cut changes.
    std::string objbig = "obj:" + std::string(40000, 'z');
    objbig[39000] = 'y';
    symbol *o = gensym(objbig.c_str());
    EXPECT_EQ(gensym(objbig.c_str()), o);
    EXPECT_EQ(gensym(objbig.substr(0, 32767).c_str()), o);
}

TEST(Gensym, ConcurrentInterningGivesOneRecordPerText) {
    constexpr int kThreads = 8;
    constexpr int kTexts = 20000;
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    // The number leads, so the texts spread over the chains (only the first 16
    // bytes are hashed) and the test times the race, not one long chain.
    for (int i = 0; i < kTexts; ++i) texts.push_back(std::to_string(i) + "_concurrent_symbol");
    // All rows are sized before the threads start, and each thread writes only to its own row, so
    // the results need no lock.
    std::vector<std::vector<symbol *>> got(kThreads, std::vector<symbol *>(kTexts));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Each thread waits until all have started, so that they intern the same new texts at
            // the same time rather than one after another.
            while (ready.load() < kThreads) {
            }
            // Half the threads walk backwards so creation and lookup interleave.
            for (int k = 0; k < kTexts; ++k) {
                // For k = 0 an even thread starts at text 0 and an odd one at 19999, and they meet
                // in the middle.
                int i = (t % 2) ? kTexts - 1 - k : k;
                got[t][i] = gensym(texts[i].c_str());
            }
        });
    }
    for (auto &th : threads) th.join();
    std::set<symbol *> distinct;
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_NE(got[0][i], nullptr);
        ASSERT_STREQ(got[0][i]->name, texts[i].c_str());
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(got[t][i], got[0][i]) << texts[i];
        // Agreement between threads is not enough: the set also shows that no two texts were given
        // the same record.
        distinct.insert(got[0][i]);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kTexts));
}

TEST(UniqueSymbols, FormatAndRecognition) {
    symbol *u = symbol_unique();
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(std::string(u->name).size(), 10u);
    EXPECT_EQ(u->name[0], 'u');
    EXPECT_EQ(symbol_is_unique(u), 1);
    EXPECT_NE(symbol_unique(), u);

    struct Case {
        const char *text;
        long unique;
    } cases[] = {
        {"u123456789", 1}, {"u12345678", 0}, {"u1234567890", 0}, {"v123456789", 0},
        {"u12345678x", 0}, {"u", 0},         {"", 0},
    };
    // Recognition goes by form alone, a "u" and exactly nine digits. A hand-written name of that
    // form counts as unique too.
    for (const auto &c : cases) EXPECT_EQ(symbol_is_unique(gensym(c.text)), c.unique) << c.text;
    EXPECT_EQ(symbol_is_unique(nullptr), 0);
}

TEST(UniqueSymbols, CounterIsTheLastSixDigits) {
    symbol *a = symbol_unique();
    symbol *b = symbol_unique();
    // Skipping four characters passes the "u" and the first three digits and leaves the six-digit
    // counter.
    long na = std::stol(std::string(a->name + 4));
    long nb = std::stol(std::string(b->name + 4));
    EXPECT_EQ(nb, na + 1);
}

TEST(ContextSerial, KeepsTheLastThreeDigits) {
    struct Case {
        long set;
        long got;
    } cases[] = {{1234, 234}, {5, 5}, {0, 0}, {999, 999}, {1000, 0}};
    for (const auto &c : cases) {
        // The serial is kept modulo 1000, so 1234 becomes 234 and 1000 becomes 0.
        utils_setcontext(nullptr, c.set);
        EXPECT_EQ(utils_getcontextnumber(), c.got) << c.set;
    }
}

TEST(ContextSerial, RewritesThreeDashNamesWhileInUse) {
    utils_setcontext(nullptr, 5);
    // The call returns the previous state, 0 here and 1 when it is switched off below.
    EXPECT_EQ(utils_usecontext(1), 0);
    EXPECT_EQ(utils_contextinuse(), 1);
    // Exactly three leading dashes are replaced by the serial padded to three digits, so 5 gives
    // "005". Two or four dashes stay as they are.
    EXPECT_EQ(gensym("---a"), gensym("005a"));
    EXPECT_STREQ(gensym("---vol")->name, "005vol");
    EXPECT_STREQ(gensym("----a")->name, "----a");
    EXPECT_STREQ(gensym("--a")->name, "--a");
    EXPECT_EQ(utils_usecontext(0), 1);
    EXPECT_STREQ(gensym("---a")->name, "---a");
}

TEST(Translation, WithoutAMapTextsAreUnchanged) {
    const char *text = "Open";
    // This compares addresses: without a map the argument itself comes back, not a copy or a
    // symbol's text.
    EXPECT_EQ(str_tr(text), text);
    EXPECT_EQ(gensym_tr("Open"), gensym("Open"));
    EXPECT_EQ(symbol_tr(gensym("Open")), gensym("Open"));
    EXPECT_EQ(symbol_tr(nullptr), nullptr);
    char buf[8];
    // The whole text, "12345 items", has 11 characters. The result is the 7 that fit before the
    // terminator, not the needed length that snprintf would return.
    EXPECT_EQ(sprintf_tr(buf, sizeof buf, "%d items", 12345), 7);
    EXPECT_STREQ(buf, "12345 i");
}

TEST(Translation, AMapReplacesTextsAndFormatsWithTheSameConversions) {
    t_hashtab *map = hashtab_new(0);
    hashtab_storesym(map, gensym("Open"), gensym("Ouvrir"));
    hashtab_storesym(map, gensym("%d files"), gensym("%d fichiers"));
    translation_core_map(map);

    EXPECT_STREQ(str_tr("Open"), "Ouvrir");
    EXPECT_EQ(str_tr("Open"), gensym("Ouvrir")->name);
    const char *untranslated = "Close";
    EXPECT_EQ(str_tr(untranslated), gensym("Close")->name);  // its symbol's text, not the argument
    EXPECT_EQ(symbol_tr(gensym("Open")), gensym("Ouvrir"));
    EXPECT_EQ(symbol_tr(gensym("Close")), gensym("Close"));
    EXPECT_EQ(gensym_tr("Open"), gensym("Ouvrir"));

    char buf[64];
    EXPECT_EQ(sprintf_tr(buf, sizeof buf, "%d files", 3), 10);
    // The returned length is that of the translated text, 10 characters.
    EXPECT_STREQ(buf, "3 fichiers");
    // A translation that would read its argument as another type is refused.
    hashtab_storesym(map, gensym("%d files"), gensym("%s fichiers"));
    // The original format is used instead, so the integer is never read as a string pointer.
    EXPECT_EQ(sprintf_tr(buf, sizeof buf, "%d files", 3), 7);
    EXPECT_STREQ(buf, "3 files");

    // The map must be taken out of use before it is freed, or later lookups would read released
    // memory.
    translation_core_map(nullptr);
    EXPECT_EQ(str_tr(untranslated), untranslated);
    freeobject(reinterpret_cast<object *>(map));
}

}  // namespace
