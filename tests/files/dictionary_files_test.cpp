// Dictionaries as JSON files: writing and reading back, the file's text,
// what is refused on reading, and a save that fails half way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "dictionary_helpers.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::dict_holder;
using qor::test::ordered_keys;
using qor::test::posts_of;

namespace {

// Adds sample dictionaries to the temporary folder. The tests hand each dictionary they make or
// read to a dict_holder, save it under folder_, and look at the result both through
// dictionary_read and as raw bytes.
class DictionaryFiles : public qor::test::folder_test {
protected:
    // A dictionary of a few kinds of values, nested.
    static t_dictionary *sample(long count = 3) {
        t_dictionary *d = dictionary_new();
        // Gives key0 up to key(count - 1), each holding its own index, so count sets the size of
        // the saved text. With "text" and "inner" added, the default of 3 makes five entries.
        for (long i = 0; i < count; ++i)
            dictionary_appendlong(d, gensym(("key" + std::to_string(i)).c_str()), i);
        // The line break inside the value has to be escaped in JSON, so a plain copy of the text
        // into the file would not read back.
        dictionary_appendstring(d, gensym("text"), "two\nlines");
        t_dictionary *inner = dictionary_new();
        dictionary_appendfloat(inner, gensym("f"), 0.5);
        dictionary_appenddictionary(d, gensym("inner"), reinterpret_cast<object *>(inner));
        return d;
    }

};

TEST_F(DictionaryFiles, WrittenAndReadBack) {
    dict_holder d(sample());
    ASSERT_EQ(dictionary_write(d, "prefs.json", folder_), 0);
    std::string text = qor::test::read_file(path("prefs.json"));
    ASSERT_FALSE(text.empty());
    // The file holds text only; a closing zero written along with it would be found here.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // native line ends
    EXPECT_NE(text.find('\n'), std::string::npos);

    t_dictionary *read = nullptr;
    ASSERT_EQ(dictionary_read("prefs.json", folder_, &read), 0);
    dict_holder back(read);
    // Compares the order of the keys as well as their names, so a reader that sorted them would
    // fail.
    EXPECT_EQ(ordered_keys(back), ordered_keys(d));
    const char *value = nullptr;
    ASSERT_EQ(dictionary_getstring(back, gensym("text"), &value), 0);
    EXPECT_STREQ(value, "two\nlines");
    t_atom_long n = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("key2"), &n), 0);
    EXPECT_EQ(n, 2);
}

TEST_F(DictionaryFiles, AFullPathNameWithTheDefaultFolder) {
    dict_holder d(sample());
    const std::string full = path("full.json");
    // The folder argument is 0 and the name alone says where to write. Reading through folder_ and
    // the short name then shows that the file landed in that folder.
    ASSERT_EQ(dictionary_write(d, full.c_str(), 0), 0);
    t_dictionary *read = nullptr;
    ASSERT_EQ(dictionary_read("full.json", folder_, &read), 0);
    dict_holder back(read);
    EXPECT_EQ(ordered_keys(back), ordered_keys(d));
}

// A shorter save never leaves the longer one's tail behind.
TEST_F(DictionaryFiles, AShorterSaveReplacesTheWholeFile) {
    dict_holder big(sample(200));
    ASSERT_EQ(dictionary_write(big, "prefs.json", folder_), 0);
    dict_holder small(sample(1));
    ASSERT_EQ(dictionary_write(small, "prefs.json", folder_), 0);
    t_dictionary *read = nullptr;
    ASSERT_EQ(dictionary_read("prefs.json", folder_, &read), 0);
    dict_holder back(read);
    EXPECT_EQ(ordered_keys(back), ordered_keys(small));
    EXPECT_EQ(fs::directory_iterator(root_)->path().filename(), "prefs.json");  // nothing beside it
}

// The replaced file keeps its permissions and its stored type and creator.
TEST_F(DictionaryFiles, ASaveKeepsTheFilesPermissionsAndAttributes) {
    dict_holder d(sample());
    ASSERT_EQ(dictionary_write(d, "prefs.json", folder_), 0);
    ::chmod(path("prefs.json").c_str(), 0600);
    // Not every file system takes user attributes. When this call fails, the attribute checks are
    // left out and only the permissions are tested.
    const bool attributes = ::setxattr(path("prefs.json").c_str(), "user.qor.type", "JSON", 4, 0) == 0;
    // A save that puts a new file in the old one's place starts with fresh permissions and no
    // attributes, so both have to be carried over.
    ASSERT_EQ(dictionary_write(d, "prefs.json", folder_), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("prefs.json").c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits, so 0100600 becomes
    // 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (attributes) {
        // The attribute is stored as 4 bytes without a closing zero. The zeroed buffer of 8
        // supplies one for the string comparison.
        char value[8] = {};
        EXPECT_EQ(::getxattr(path("prefs.json").c_str(), "user.qor.type", value, sizeof value), 4);
        EXPECT_STREQ(value, "JSON");
    }
}

TEST_F(DictionaryFiles, ASaveThatFailsHalfWayLeavesTheOldFile) {
    dict_holder old_prefs(sample(1));
    ASSERT_EQ(dictionary_write(old_prefs, "prefs.json", folder_), 0);
    const std::string before = qor::test::read_file(path("prefs.json"));
    // Even the shortest entry, such as "key0":0 with a comma, takes more than 8 bytes once laid
    // out or numbered higher, so 2000 of them pass 4096 by far, while the one-key dictionary above
    // stays below.
    dict_holder big(sample(2000));
    // No file of this process may grow past 4096 bytes meanwhile.
    long result = 0;
    std::string posted;
    {
        // The limit covers the whole process, log files included, so the logger may complain too;
        // those lines are filtered out before the posted text is compared.
        qor::test::file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        posted = posts_of([&] { result = dictionary_write(big, "prefs.json", folder_); });
    }
    // The failure comes back as a negative errno and the same number stands in the message: where
    // EFBIG is 27, it reads "error -27 writing prefs.json".
    EXPECT_EQ(result, -EFBIG);
    EXPECT_EQ(qor::test::without_logger_complaints(posted),
              "error: error " + std::to_string(-EFBIG) + " writing prefs.json\n");
    EXPECT_EQ(qor::test::read_file(path("prefs.json")), before);
    std::size_t items = 0;
    for (const auto &entry : fs::directory_iterator(root_)) ++items, (void)entry;
    EXPECT_EQ(items, 1u);  // the new file went again
}

TEST_F(DictionaryFiles, WritingThroughALinkKeepsTheLink) {
    dict_holder d(sample());
    fs::create_directory(path("real"));
    // The target begins as an empty object, so finding "inner" in it later proves that the save
    // went through the link. Renaming a new file onto the link's own path would have replaced the
    // link instead.
    std::ofstream(path("real/prefs.json")) << "{}";
    fs::create_symlink(path("real/prefs.json"), path("prefs.json"));
    ASSERT_EQ(dictionary_write(d, "prefs.json", folder_), 0);
    EXPECT_TRUE(fs::is_symlink(path("prefs.json")));
    EXPECT_NE(qor::test::read_file(path("real/prefs.json")).find("\"inner\""), std::string::npos);
}

// The entries in order, each value as text: symbols and strings alike as
// "text:" and their bytes, so that a symbol may come back as a string.
std::string listing(t_dictionary *d) {
    // Types without a case of their own show their type number, so a value that comes back as
    // another type changes the listing instead of passing unseen.
    auto describe = [](const atom &a) -> std::string {
        if (a.type == ATOM_SYM) return "text:" + std::string(a.value.w_sym->name);
        if (a.type == ATOM_LONG) return std::to_string(a.value.w_long);
        // An object atom says nothing about its class, so the class is checked before the cast to
        // a string object.
        if (a.type == ATOM_OBJ && object_classname(a.value.w_obj) == gensym("string"))
            return "text:" + std::string(string_getptr(reinterpret_cast<t_string *>(a.value.w_obj)));
        return "atom of type " + std::to_string(a.type);
    };
    std::string out;
    // Follows the stored order, so two listings are equal only when the entries also come in the
    // same order.
    for (const std::string &key : ordered_keys(d)) {
        long ac = 0;
        atom *av = nullptr;
        out += "[" + key + "] =";
        if (dictionary_getatoms(d, gensym(key.c_str()), &ac, &av) != 0) out += " <missing>";
        for (long i = 0; i < ac; ++i) out += " " + describe(av[i]);
        out += "\n";
    }
    return out;
}

// Any text, as a key, a string value, a symbol value and in a list, is saved
// and read back as the same text, through a file and through JSON text: every
// byte from 1 to 127 alone and all together, UTF-8 characters of each length,
// and texts that look like separators or placeholders. The saved text is JSON
// without raw control bytes.
TEST_F(DictionaryFiles, EveryTextReadsBackAsTheSameText) {
    std::vector<std::string> texts;
    std::string every;
    // Starts at 1 because these texts are passed as C strings, where a zero byte would end them.
    for (int c = 1; c < 128; ++c) {
        texts.emplace_back(1, static_cast<char>(c));
        every += static_cast<char>(c);
    }
    texts.push_back(every);
    for (const char *t : {"\xc2\x80", "\xc2\xa0", "\xc3\xa9", "\xdf\xbf", "\xe0\xa0\x80", "\xe2\x82\xac",
                          "\xef\xbf\xbd", "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
                          "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", ";", ",", "$1", "#1", "$1x", "$9", "#2", "$"})
        texts.emplace_back(t);

    for (const std::string &text : texts) {
        dict_holder d;
        dictionary_appendstring(d, gensym(text.c_str()), text.c_str());
        // The fixed keys "symbol" and "list" must not occur among the texts, or one entry would
        // take the place of another under the same key.
        dictionary_appendsym(d, gensym("symbol"), gensym(text.c_str()));
        atom list[3];
        atom_setsym(&list[0], gensym(text.c_str()));
        atom_setobj(&list[1], string_new(text.c_str()));
        atom_setlong(&list[2], 1);
        // With this flag the array frees its children, so the string object made for list[1] needs
        // no release of its own.
        t_atomarray *array = atomarray_newflags(3, list, ATOMARRAY_FLAG_FREECHILDREN);
        dictionary_appendatomarray(d, gensym("list"), reinterpret_cast<object *>(array));
        const std::string expected = listing(d);

        ASSERT_EQ(dictionary_write(d, "texts.json", folder_), 0);
        const std::string saved = qor::test::read_file(path("texts.json"));
        // Line breaks are let through because the file is laid out in lines; one left raw inside a
        // string is for the read-back to catch. The cast matters where char is signed: the UTF-8
        // byte 0xC3 would be -61 there and count as a control byte.
        const bool raw_control = std::any_of(saved.begin(), saved.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\n';
        });
        EXPECT_FALSE(raw_control) << saved;
        t_dictionary *read = nullptr;
        ASSERT_EQ(dictionary_read("texts.json", folder_, &read), 0) << saved;
        dict_holder from_file(read);
        EXPECT_EQ(listing(from_file), expected) << saved;

        char **blob = nullptr;
        ASSERT_EQ(dictionary_serializeblob(d, &blob), 0);
        dict_holder from_text(dictionary_fromjson(*blob));
        // The parsed dictionary no longer needs the text, so the handle is freed before the
        // checks, and a failing ASSERT cannot leak it.
        sysmem_freehandle(blob);
        ASSERT_NE(from_text.d, nullptr);
        EXPECT_EQ(listing(from_text), expected) << saved;
    }
}

TEST_F(DictionaryFiles, WhatIsNotADictionaryIsRefused) {
    struct bad_file {
        const char *name;
        std::string text;
        long result;
    };
    const bad_file files[] = {
        {"array.json", "[1, 2, 3]", -1},
        {"number.json", "5", -1},
        {"broken.json", "{\"a\": [1, 2", -1},
        {"deep.json", std::string(1000, '[') + std::string(1000, ']'), -1},
        {"binary.json", std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12), -1},
    };
    for (const bad_file &f : files) {
        write(f.name, f.text);
        // A pointer that is neither null nor valid, and is not followed. It shows that a refused
        // read sets the result to null itself.
        t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
        EXPECT_EQ(dictionary_read(f.name, folder_, &d), f.result) << f.name;
        EXPECT_EQ(d, nullptr) << f.name;
    }
    t_dictionary *d = nullptr;
    EXPECT_EQ(dictionary_read("missing.json", folder_, &d), -1);
    // The array file is still there from the loop. A null result pointer must be tolerated when
    // the read is refused.
    EXPECT_EQ(dictionary_read("array.json", folder_, nullptr), -1);
}

TEST_F(DictionaryFiles, AParseErrorIsLogged) {
    write("broken.json", "{\"a\": 1,, }");
    const std::string line = "dictionary_read error in broken.json:";
    // Lines can reach the log late, so the count waits until it has caught up. It is taken as a
    // difference because another test also reads a bad "broken.json" and may have logged the same
    // line.
    ASSERT_TRUE(qor::test::log_caught_up());
    const int before = qor::test::log_count(line);
    t_dictionary *d = nullptr;
    EXPECT_EQ(dictionary_read("broken.json", folder_, &d), -1);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count(line), before + 1);
}

// Text from outside is bounded as decompressed JSON is: a file larger than
// 256 MB is not read at all.
TEST_F(DictionaryFiles, AnOversizedFileIsNotRead) {
    {
        std::ofstream out(path("huge.json"));
        out << "{}";
    }
    // One byte over the bound: 268435456 + 1. The stream is closed by then, so its "{}" is already
    // on disk when the file is stretched.
    fs::resize_file(path("huge.json"), 256L * 1024 * 1024 + 1);  // sparse: nothing is written
    t_dictionary *d = nullptr;
    std::string posted = posts_of([&] { EXPECT_EQ(dictionary_read("huge.json", folder_, &d), -1); });
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(posted.find("huge.json is larger than"), std::string::npos) << posted;
}

TEST_F(DictionaryFiles, AUtf8MarkAndForeignLineEndsAreRead) {
    // The hex escape ends at the brace, which is no hex digit, so the mark is exactly three bytes.
    // Were it not skipped, the text would not begin with the brace that opens the dictionary.
    write("marked.json", "\xEF\xBB\xBF{\r\n\"a\": 1\r\n}\r\n");
    t_dictionary *read = nullptr;
    ASSERT_EQ(dictionary_read("marked.json", folder_, &read), 0);
    dict_holder back(read);
    EXPECT_EQ(ordered_keys(back), (std::vector<std::string>{"a"}));
}

}  // namespace
