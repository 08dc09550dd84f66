// Signed text: a dictionary written with its signature comes back equal; a
// text changed anywhere (one byte, cut short, lengthened) or read under
// another name is refused with an error and no dictionary; the user's key
// file is made private and is refused once it is not; the receiver's two
// messages reach the same functions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

symbol *S(const char *s) { return gensym(s); }

// The native path of an item of the user's Settings folder.
std::string settings_item(const std::string &name) {
    // An empty string stands for a path that could not be converted, so a caller has to check for
    // it before removing or examining the file.
    char native[QOR_PATH_CHARS];
    const std::string pathname = "Support:/Settings/" + name;
    return path_nameconform(pathname.c_str(), native, 0, QOR_PATHTYPE_NATIVE) == 0 ? native : "";
}

// Builds an equal dictionary on each call, so one call can supply the input and another the
// expected value. The title holds quotes, a slash and a non-ASCII letter, which must survive the
// trip through text. The caller frees the outer dictionary only.
t_dictionary *sample() {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("count"), 3);
    dictionary_appendfloat(d, S("gain"), 0.25);
    dictionary_appendsym(d, S("title"), S("it's \"quoted\" / ü"));
    atom list[3];
    atom_setlong(list, 1);
    atom_setfloat(list + 1, 2.5);
    atom_setsym(list + 2, S("three"));
    dictionary_appendatoms(d, S("list"), 3, list);
    t_dictionary *inner = dictionary_new();
    dictionary_appendsym(inner, S("name"), S("inner"));
    dictionary_appenddictionary(d, S("inner"), reinterpret_cast<object *>(inner));
    return d;
}

class SignedText : public ::testing::Test {
protected:
    void SetUp() override { console_.clear(); }

    // The text the sample signs to under the name.
    std::string sign(const char *name) {
        // The signed text comes back in memory the caller must release with sysmem_freeptr, so it
        // is copied into a std::string first. A failed call is recorded as a test failure and
        // gives an empty string.
        t_dictionary *d = sample();
        char *text = nullptr;
        EXPECT_EQ(jcrypto_dictionarytosignedtext(S(name), d, &text), 0);
        object_free(d);
        std::string out = text ? text : "";
        if (text) sysmem_freeptr(text);
        return out;
    }
    // Whether the text reads back under the name as the sample; a refused
    // text must give no dictionary and say why.
    bool reads_back(const char *name, const std::string &text) {
        // Cleared here so that a line found after a refusal can only come from this call.
        console_.clear();
        // Starts as a non-null dummy address: a refusal has to store null itself, since leaving
        // the pointer untouched would fail the check below.
        t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
        const long r = jcrypto_signedtexttodictionary(S(name), text.data(), static_cast<long>(text.size()), &d);
        if (r != 0) {
            EXPECT_EQ(d, nullptr);
            EXPECT_FALSE(console_.lines().empty()) << "refused without a word";
            return false;
        }
        t_dictionary *expected = sample();
        const bool same = d && dictionary_compare(d, expected, 0) == 0;
        object_free(expected);
        if (d) object_free(d);
        return same;
    }

    qor::test::console console_;
    // Declared after console_ because it takes its address; members are destroyed in reverse
    // order, so the scope ends while the console still exists.
    qor::test::core_table_scope scope_{&console_};
};

TEST_F(SignedText, ARoundTripGivesTheDictionaryBackAndTheSignatureEndsTheText) {
    const std::string text = sign("roundtrip");
    ASSERT_FALSE(text.empty());
    const std::string prefix = "hmac-sha256:";
    const std::size_t line = text.rfind(prefix);
    ASSERT_NE(line, std::string::npos) << text;
    // From the prefix to the end there are 12 + 64 + 1 = 77 bytes: the prefix, the digits and one
    // line feed.
    EXPECT_EQ(text.size() - line, prefix.size() + 64 + 1) << text;
    // The first byte after the prefix that is no lowercase hex digit must be the very last one, so
    // an uppercase digit or a space would fail here.
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", line + prefix.size()), text.size() - 1) << text;
    EXPECT_EQ(text[line - 1], '\n');
    EXPECT_TRUE(reads_back("roundtrip", text));
    // The same key signs the same dictionary to the same text; a length of 0
    // reads up to the zero byte.
    EXPECT_EQ(sign("roundtrip"), text);
    t_dictionary *d = nullptr;
    ASSERT_EQ(jcrypto_signedtexttodictionary(S("roundtrip"), text.c_str(), 0, &d), 0);
    object_free(d);
}

TEST_F(SignedText, EveryChangedByteIsRefused) {
    const std::string text = sign("bytes");
    ASSERT_TRUE(reads_back("bytes", text));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each mask is non-zero, so the byte always changes. 0x01 can turn the digit 0 into 1,
        // still a valid digit; 0x20 turns a into A, the same hex value in other letters, and a
        // space into a zero byte; 0x80 turns ASCII into a non-ASCII byte.
        for (const unsigned char flip : {0x01, 0x20, 0x80}) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ flip);
            EXPECT_FALSE(reads_back("bytes", changed)) << "byte " << i << " ^ " << int(flip);
        }
    }
    EXPECT_FALSE(reads_back("bytes", text.substr(0, text.size() - 1)));  // the last line feed gone
    EXPECT_FALSE(reads_back("bytes", text + "\n"));
    EXPECT_FALSE(reads_back("bytes", "x" + text));
    EXPECT_FALSE(reads_back("bytes", text.substr(0, text.rfind("hmac"))));  // no signature at all
    // The length passed is 0 here, which means reading up to the zero byte; data() ends with one,
    // so the text read is still empty.
    EXPECT_FALSE(reads_back("bytes", ""));
}

TEST_F(SignedText, ATextSignedUnderOneNameIsRefusedUnderAnother) {
    const std::string text = sign("alpha");
    EXPECT_TRUE(reads_back("alpha", text));
    EXPECT_FALSE(reads_back("beta", text));
    // Both texts come from equal dictionaries, so the difference can only come from the name.
    EXPECT_NE(sign("beta"), text);
}

TEST_F(SignedText, TheKeyFileIsMadeForTheUserAlone) {
    const std::string path = settings_item("private.signingkey");
    ASSERT_FALSE(path.empty());
    // Without this a key left by an earlier run would be examined instead of one made by the sign
    // call below.
    fs::remove(path);
    sign("private");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_size, 32);
    // Nothing else is left in the folder by the making.
    for (const auto &entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("private.signingkey.new"), std::string::npos);
}

TEST_F(SignedText, AKeyOthersCanReachIsNotUsed) {
    const std::string path = settings_item("exposed.signingkey");
    struct row {
        const char *what;
        void (*spoil)(const std::string &);
    };
    // Each row spoils one thing. 0644 adds read bits and 0620 the group's write bit to the
    // expected 0600; 16 bytes is half a key.
    const row rows[] = {
        {"readable by others", [](const std::string &p) { fs::permissions(p, fs::perms(0644)); }},
        {"writable by the group", [](const std::string &p) { fs::permissions(p, fs::perms(0620)); }},
        {"a link to the key", [](const std::string &p) {
             // The key keeps its content and mode under the new name, so the link is the only
             // reason left to refuse it.
             fs::rename(p, p + ".real");
             fs::create_symlink(p + ".real", p);
         }},
        {"cut short", [](const std::string &p) { fs::resize_file(p, 16); }},
    };
    for (const row &r : rows) {
        fs::remove(path);
        // Removing a link leaves its target in place, so the moved key needs its own removal.
        fs::remove(path + ".real");
        // Signed before the key is spoiled, so the text itself is valid and its refusal comes from
        // the state of the file.
        const std::string fresh = sign("exposed");  // a new key for this row
        r.spoil(path);
        EXPECT_FALSE(reads_back("exposed", fresh)) << r.what;
        char *out = nullptr;
        t_dictionary *d = sample();
        // Signing must fail too, rather than quietly replace the spoiled key with a new one.
        EXPECT_EQ(jcrypto_dictionarytosignedtext(S("exposed"), d, &out), -1) << r.what;
        EXPECT_EQ(out, nullptr);
        object_free(d);
    }
    fs::remove(path);
    fs::remove(path + ".real");
}

TEST_F(SignedText, ANameThatCannotNameAFileIsRefused) {
    t_dictionary *d = sample();
    for (const char *name : {"", "../outside", "a/b", ".hidden"}) {
        console_.clear();
        char *out = nullptr;
        EXPECT_EQ(jcrypto_dictionarytosignedtext(S(name), d, &out), -1) << name;
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(console_.lines().empty()) << name;
    }
    char *out = nullptr;
    EXPECT_EQ(jcrypto_dictionarytosignedtext(nullptr, d, &out), -1);
    object_free(d);
    // An empty item name gives the Settings folder itself; from there this is where a key for
    // "../outside" would have landed.
    EXPECT_FALSE(fs::exists(settings_item("") + "/../outside.signingkey"));
}

TEST_F(SignedText, TheReceiversMessagesSignAndRead) {
    object *qor = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(qor, nullptr);
    t_dictionary *d = sample();
    char *text = nullptr;
    // object_method returns a pointer-sized value, converted to an integer to compare the result
    // code with 0.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(qor, S("dictionarytosignedtext"), S("receiver"), d, &text)), 0);
    object_free(d);
    ASSERT_NE(text, nullptr);
    t_dictionary *back = nullptr;
    // Passed by message as a pointer-sized argument, hence the cast to void * below.
    const long length = static_cast<long>(std::strlen(text));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(
                  object_method(qor, S("signedtexttodictionary"), S("receiver"), text, reinterpret_cast<void *>(length), &back)),
              0);
    ASSERT_NE(back, nullptr);
    t_dictionary *expected = sample();
    EXPECT_EQ(dictionary_compare(back, expected, 0), 0);
    object_free(expected);
    object_free(back);
    sysmem_freeptr(text);
}

}  // namespace
