// File types: four-character codes, file type lists, the format table with
// its suffix rules and sniffers, and file kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "file_types.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::code;
using qor::test::text_of;
using qor::test::posts_of;

namespace {

// Equal texts give the same symbol, so tests may compare symbols by pointer as well as by name.
symbol *S(const char *text) { return gensym(text); }

// Turns every text into a symbol atom, including "@parent" and other attribute names. Tests that
// need a number overwrite an atom afterwards. The vector has its full size before the loop, as
// atom_setsym writes into an existing atom.
std::vector<atom> syms(const std::vector<std::string> &texts) {
    std::vector<atom> out(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) atom_setsym(&out[i], gensym(texts[i].c_str()));
    return out;
}

// A scratch folder with its path id.
class FileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qor::test::scratch_folder(std::string("ft-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        id_ = folder_id(root_);
    }
    // Gives the id if the whole path was taken as a folder and no name was left over, else 0.
    static t_path folder_id(const std::string &native) {
        t_path id = 0;
        char name[QOR_FILENAME_CHARS];
        return path_frompathname(native.c_str(), &id, name) == 0 && !name[0] ? id : 0;
    }
    // Makes the parent folders first, so a nested name such as "help/sub/x.qorpat" can be written
    // directly. The temporary stream closes at the end of the statement, so the bytes can be read
    // by the next call.
    void write(const std::string &rel, const std::string &bytes) const {
        fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
        std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
    }
    // Creating a folder that exists is no error, so this also serves to get the id of a folder
    // made earlier, as KindsOfFiles does with "help".
    t_path subfolder(const std::string &rel) const {
        fs::create_directories(root_ + "/" + rel);
        return folder_id(root_ + "/" + rel);
    }
    std::string root_;
    t_path id_ = 0;
};

// --- Codes and lists -------------------------------------------------------

TEST(FourCharCodes, TextAndSymbolForms) {
    // The first character lands in the highest byte: 0x54 is T, 0x45 is E, 0x58 is X and 0x54 is T
    // again.
    EXPECT_EQ(code("TEXT"), 0x54455854u);
    // Characters after the fourth are dropped, and a shorter text is filled up with spaces.
    EXPECT_EQ(code("TEXTLONGER"), code("TEXT"));
    EXPECT_EQ(text_of(code("ab")), "ab  ");
    EXPECT_EQ(text_of(code("")), "    ");
    // Going back to a symbol trims the trailing spaces and keeps inner ones. Four spaces come back
    // as a single space, so the symbol is not empty.
    struct {
        const char *in, *out;
    } cases[] = {{"ab  ", "ab"}, {"    ", " "}, {"a b ", "a b"}, {"TEXT", "TEXT"}, {"a   ", "a"}};
    for (const auto &c : cases) EXPECT_STREQ(fileformat_filetypetosym(code(c.in), nullptr)->name, c.out) << c.in;
}

TEST(FileTypeLists, AddTypesKeepsAtMost128) {
    t_filetypelist list{};
    std::vector<std::string> names;
    for (int i = 0; i < 130; ++i) names.push_back("T" + std::to_string(i));
    std::vector<atom> atoms = syms(names);
    // The result is 1 although two of the 130 types find no place: running out of room is not
    // reported as a failure.
    EXPECT_EQ(filetypelist_addtypes(&list, 130, atoms.data(), 1), 1);
    EXPECT_EQ(list.count, 128);
    EXPECT_STREQ(filetypelist_gettypesym(&list, 127)->name, "T127");
    // Both ends are checked: 128 is one past the last entry, and a negative index gives null too.
    EXPECT_EQ(filetypelist_gettypesym(&list, 128), nullptr);
    EXPECT_EQ(filetypelist_gettypesym(&list, -1), nullptr);

    // A float among the atoms: 0, and its place is not filled.
    atoms = syms({"TEXT", "x", ".qorpat"});
    atom_setfloat(&atoms[1], 1.5);
    // The last argument of 1 starts the list anew. It held 128 entries before this call and holds
    // 2 after it.
    EXPECT_EQ(filetypelist_addtypes(&list, 3, atoms.data(), 1), 0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.types[0].kind, FILETYPE_KIND_CODE);
    // The leading dot decides the kind: ".qorpat" becomes a suffix entry and "TEXT" a code. The
    // suffix has moved up to index 1, as the float took no place.
    EXPECT_EQ(list.types[1].kind, FILETYPE_KIND_SUFFIX);
    EXPECT_STREQ(list.types[1].value.suffix->name, ".qorpat");
}

TEST(FileTypeLists, FileMatching) {
    t_filetypelist empty{};
    // Starts at a value the call must replace: an empty list accepts any file, but there is no
    // matching entry to point at, hence -1.
    long index = 7;
    EXPECT_EQ(filetypelist_file_matches(&empty, "anything", 0, &index), 1);
    EXPECT_EQ(index, -1);

    t_filetypelist list{};
    std::vector<atom> atoms = syms({"TEXT", ".txt", ".qorpat"});
    filetypelist_addtypes(&list, 3, atoms.data(), 1);
    // The index is the entry's place in the list: 0 for the code TEXT, 1 for ".txt" and 2 for
    // ".qorpat". One match, by code or by suffix, is enough, and a miss sets the index to -1.
    struct {
        const char *name;
        t_fourcc type;
        long result, index;
    } cases[] = {
        {"a.b.txt", 0, 1, 1},         // the last dot counts
        {"txt", 0, 0, -1},            // no dot, no suffix
        {"x.data", code("TEXT"), 1, 0},
        {"x.data", 0, 0, -1},         // code 0 matches no code entry
        {"Song.QORPAT", 0, 0, -1},    // case counts here
        {"song.qorpat", 0, 1, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filetypelist_file_matches(&list, c.name, c.type, &index), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST(FileTypeLists, MakeGetAndSplit) {
    t_filetypelist list{};
    // Sets the count alone, over zeroed entries, so that the next addition lands at index 126,
    // close to the limit of 128.
    list.count = 126;
    EXPECT_EQ(filetypelist_make(0, &list), 0);
    EXPECT_EQ(list.count, 127);
    EXPECT_STREQ(list.types[126].value.suffix->name, ".qorpat");
    // One place is still free, yet nothing is added, as ".qorpat" is already in the list.
    EXPECT_EQ(filetypelist_make(0, &list), 0);
    EXPECT_EQ(list.count, 127);
    EXPECT_EQ(filetypelist_make(3, &list), -1);

    t_filetypelist bad{};
    bad.count = 2;
    bad.types[0].kind = FILETYPE_KIND_CODE;
    bad.types[0].value.type = code("JSON");
    bad.types[1].kind = 9;
    atom out[2];
    EXPECT_EQ(filetypelist_gettypes(&bad, 5, out), 0);
    EXPECT_STREQ(atom_getsym(&out[0])->name, "JSON");
    EXPECT_STREQ(atom_getsym(&out[1])->name, "????");

    t_filetypelist mixed{};
    std::vector<atom> atoms = syms({".a", "AAAA", ".b", "BBBB"});
    filetypelist_addtypes(&mixed, 4, atoms.data(), 1);
    t_types_and_suffixes *split = nullptr;
    // The split keeps the order within each group, so ".a", "AAAA", ".b", "BBBB" becomes two codes
    // and two suffixes.
    ASSERT_EQ(filetypelist_to_types_and_suffixes(&mixed, &split), 1);
    ASSERT_EQ(split->numtypes, 2);
    ASSERT_EQ(split->numsuffixes, 2);
    t_filetypelist *joined = nullptr;
    ASSERT_EQ(filetypelist_from_types_and_suffixes(split, &joined), 1);
    EXPECT_EQ(joined->types[0].value.type, code("AAAA"));  // codes first
    // The joined order is AAAA, BBBB, .a, .b, which puts the first suffix at index 2. A round trip
    // thus does not restore the mixed order.
    EXPECT_STREQ(joined->types[2].value.suffix->name, ".a");
    // Both results belong to the caller and are released in different ways: the list is a single
    // block, while the split has its own free function.
    sysmem_freeptr(joined);
    types_and_suffixes_free(split);

    t_types_and_suffixes big{};
    // A structure on the stack is paired with setup and cleanup, not with types_and_suffixes_free,
    // which is for one the library allocated.
    types_and_suffixes_setup(&big, 100);
    big.numtypes = 100;
    // 100 codes and 29 suffixes make 129, one more than a list can hold, so the join is refused as
    // a whole and not cut short.
    big.numsuffixes = 29;
    // A pointer that is not null and is never followed: the failing call has to set it to null
    // itself.
    t_filetypelist *none = reinterpret_cast<t_filetypelist *>(1);
    EXPECT_EQ(filetypelist_from_types_and_suffixes(&big, &none), 0);
    EXPECT_EQ(none, nullptr);
    types_and_suffixes_cleanup(&big);
}

TEST(FileTypeLists, TypeListsByKind) {
    // The second mask below fills all 16 places, so the array must not be made smaller.
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, 0x03, &count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(types[0], code("iLaX"));
    EXPECT_EQ(types[1], code("JSON"));
    EXPECT_EQ(types[2], code("qorb"));
    EXPECT_EQ(types[3], code("TEXT"));
    typelist_make(types, 0x7f, &count);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(typelist_included(code("mSnp"), types, count), 1);
    EXPECT_EQ(typelist_included(code("ZZZZ"), types, count), 0);
    // A count of 0 means no restriction, so even an unknown type is included, just as an empty
    // file type list accepts any file.
    EXPECT_EQ(typelist_included(code("ZZZZ"), types, 0), 1);
}

TEST(FileNames, SuffixesAndDivision) {
    char suffix[FILEFORMAT_SUFFIX_CHARS], base[QOR_FILENAME_CHARS];
    // The suffix has 101 characters with its dot and is cut to 63.
    fileformat_suffix(("a." + std::string(100, 'x')).c_str(), suffix);
    EXPECT_EQ(std::string(suffix).size(), 63u);
    // A dot at the very start belongs to the name and does not begin a suffix.
    fileformat_divide(".profile", suffix, base);
    EXPECT_STREQ(suffix, "");
    EXPECT_STREQ(base, ".profile");
    fileformat_divide("a.b.c", suffix, base);
    EXPECT_STREQ(suffix, ".c");
    EXPECT_STREQ(base, "a.b");
}

// --- The format table --------------------------------------------------------

TEST(FormatTable, BuiltInFormatsInOrder) {
    // The order carries meaning: ".pat" has two rows, and a lookup that does not read the file
    // answers with the first, "qorb".
    std::string text = posts_of([] { fileformat_printlist(); });
    const char *expected[] = {
        ".txt -> TEXT, flags 0, ambiguous 0",        ".qbo -> iLaX, flags 0, ambiguous 0",
        ".qbe -> iLaF, flags 0, ambiguous 0",        ".qbe64 -> qb64, flags 0, ambiguous 0",
        ".app -> APPL, flags 0, ambiguous 0",        ".qbl_i386 -> ELFI, flags 0, ambiguous 0",
        ".qbl_x86_64 -> ELFX, flags 0, ambiguous 0", ".qbl_aarch64 -> ELFA, flags 0, ambiguous 0",
        ".pat -> qorb, flags 0, ambiguous 1",        ".qbb -> qorb, flags 0, ambiguous 0",
        ".pat -> TEXT, flags 0, ambiguous 1",        ".qbf -> qb@c, flags 0, ambiguous 0",
        ".help -> qorb, flags 1, ambiguous 1",       ".help -> TEXT, flags 1, ambiguous 1",
        ".qorpat -> JSON, flags 0, ambiguous 0",     ".qorhelp -> JSON, flags 1, ambiguous 0",
        ".strings -> TEXT, flags 0, ambiguous 0",    ".tzdv -> tzdv, flags 0, ambiguous 0",
        ".qorsnap -> qb@s, flags 0, ambiguous 0",
    };
    std::size_t at = 0;
    for (const char *line : expected) {
        // The search starts where the previous row was found, so a row that comes too early is
        // missed. Other rows may stand in between, which lets formats added later pass.
        std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in order in\n" << text;
        at = found;
    }
}

TEST(FormatTable, LookupsBySuffix) {
    t_fourcc type = 0;
    // Case does not count in a table lookup, unlike in a match against a file type list, where
    // "Song.QORPAT" misses ".qorpat".
    EXPECT_EQ(fileformat_type("Song.PAT", &type), 1);
    EXPECT_EQ(type, code("qorb"));
    EXPECT_EQ(fileformat_type("noext", &type), 0);
    EXPECT_EQ(fileformat_suffixtotype(S(".QORPAT")), code("JSON"));
    EXPECT_STREQ(fileformat_suffixtodesc(S(".qorsnap"))->name, "Qor Snapshot");
    // The answer is 1 for a listed suffix with flags 0. Flags 1, as on ".qorhelp", and an unknown
    // suffix both give 0.
    EXPECT_EQ(fileformat_subok(S(".qorpat")), 1);
    EXPECT_EQ(fileformat_subok(S(".qorhelp")), 0);
    EXPECT_EQ(fileformat_subok(S(".unknown")), 0);
    symbol *suffixes[64];
    long count = 0;
    // The start-up table's two, then ".json" of the patcher layer's start-up.
    EXPECT_EQ(fileformat_typetosuffix(code("JSON"), suffixes, &count), 3);
    EXPECT_STREQ(suffixes[1]->name, ".qorhelp");
    EXPECT_STREQ(suffixes[2]->name, ".json");
    symbol *first = nullptr;
    // A type without a suffix gives an empty symbol and not null, so the name can be read without
    // a check.
    fileformat_typetofirstsuffix(code("NONE"), &first);
    EXPECT_STREQ(first->name, "");
    // A name without a suffix rules nothing out, so it could be of any type; a suffix of another
    // type does rule it out.
    EXPECT_EQ(fileformat_suffixcouldmap("x", code("JSON")), 1);
    EXPECT_EQ(fileformat_suffixcouldmap("x.QORHELP", code("JSON")), 1);
    EXPECT_EQ(fileformat_suffixcouldmap("x.txt", code("JSON")), 0);
}

TEST(FormatTable, SuffixRules) {
    atom args[3];
    atom_setsym(&args[0], S(".qorref.xml"));
    atom_setsym(&args[1], S("QREF"));
    atom_setsym(&args[2], S("reference"));
    // Adds a suffix with two dots to the running table: suffix, type and file kind, in that order.
    fileformat_message(nullptr, S("fileformat"), 3, args);

    char suffix[FILEFORMAT_SUFFIX_CHARS];
    t_fourcc ref = code("QREF"), json = code("JSON");
    // The long suffix is recognised only when its type is among those asked for. With JSON, or
    // with no types at all, the text from the last dot is taken.
    fileformat_typesuffix("a.qorref.xml", suffix, &ref, 1);
    EXPECT_STREQ(suffix, ".qorref.xml");
    fileformat_typesuffix("a.qorref.xml", suffix, &json, 1);
    EXPECT_STREQ(suffix, ".xml");
    fileformat_typesuffix("a.qorref.xml", suffix, nullptr, 0);
    EXPECT_STREQ(suffix, ".xml");

    char name[QOR_FILENAME_CHARS] = "x.qorhelp";
    // The type matches, but ".qorhelp" is a suffix that fileformat_subok refuses, so the name is
    // left whole. The nosub form with a last argument of 1 removes it.
    fileformat_stripsuffix(name, &json, 1);
    EXPECT_STREQ(name, "x.qorhelp");
    fileformat_stripsuffixnosub(name, &json, 1, 1);
    EXPECT_STREQ(name, "x");
    std::strcpy(name, "y.QorPat");
    // The suffix is compared without case, and the name is shortened in place.
    fileformat_stripsuffix(name, &json, 1);
    EXPECT_STREQ(name, "y");

    t_filetype matched{};
    // Without a list, a suffix from the table yields its code. An unknown one yields the suffix
    // itself in lower case, and a name without a suffix yields 0.
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.QORPAT", &matched, nullptr), 1);
    EXPECT_EQ(matched.kind, FILETYPE_KIND_CODE);
    EXPECT_EQ(matched.value.type, json);
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.ZZZ", &matched, nullptr), 1);
    EXPECT_STREQ(matched.value.suffix->name, ".zzz");
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("noext", &matched, nullptr), 0);
    t_filetypelist list{};
    std::vector<atom> atoms = syms({"TEXT", "JSON"});
    filetypelist_addtypes(&list, 2, atoms.data(), 1);
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.qorpat", &matched, &list), 1);
    EXPECT_EQ(matched.value.type, json);
    // The suffix is known, but its type iLaX is not in the list, so there is no match.
    EXPECT_EQ(fileformat_filetypelist_containsfiletype("a.qbo", &matched, &list), 0);
}

// --- Sniffing ----------------------------------------------------------------

TEST(Sniffers, DataInMemory) {
    t_fourcc type = 0;
    // With no types given, three plain letters count as text. Limited to AIFF, whose files begin
    // with "FORM", the same bytes match as far as they go.
    EXPECT_EQ(fileformat_sniffdata("FOR", 3, &type, nullptr, 0), 1);
    EXPECT_EQ(type, code("TEXT"));
    t_fourcc aiff = code("AIFF");
    EXPECT_EQ(fileformat_sniffdata("FOR", 3, &type, &aiff, 1), 1);
    EXPECT_EQ(type, aiff);
    // Cleared before each check, so that an answer left from the call before cannot pass for a new
    // one.
    type = 0;
    EXPECT_EQ(fileformat_sniffdata("", 0, &type, nullptr, 0), 1);
    EXPECT_EQ(type, code("TEXT"));
    type = 0;
    EXPECT_EQ(fileformat_sniffdata("", 0, &type, &aiff, 1), 0);  // no bytes never match a pattern
    EXPECT_EQ(type, 0u);

    // The lengths are given because several samples contain zero bytes. The "moov" sample starts
    // with one and would otherwise be an empty string.
    struct {
        std::string bytes;
        const char *type;
    } cases[] = {
        {std::string("\x03\x00\x10\x20", 4), "qorb"},
        {std::string("RIFF\x01\x02\x03\x04WAVEfmt ", 16), "WAVE"},
        {std::string("MThd\x00\x00\x00\x06", 8), "Midi"},
        {std::string("GIF89a\x01\x00", 8), "GIFf"},
        {std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11), "JPEG"},
        {std::string("\x00\x00\x00\x20moov", 8), "MooV"},
        {std::string("qb@c\x00\x01", 6), "qb@c"},
    };
    for (const auto &c : cases) {
        type = 0;
        EXPECT_EQ(fileformat_sniffdata(c.bytes.data(), static_cast<long>(c.bytes.size()), &type, nullptr, 0), 1);
        EXPECT_EQ(text_of(type), c.type);
    }
    // Lengths outside the buffer are bounded.
    std::string long_text(1000, 'a');
    EXPECT_EQ(fileformat_sniffdata(long_text.data(), 1000, &type, nullptr, 0), 1);
    // A negative length does not lead to a read before the buffer; the call still answers.
    EXPECT_EQ(fileformat_sniffdata("abc", -5, &type, nullptr, 0), 1);
}

TEST(Sniffers, TextDoesNotDependOnTheLocale) {
    // A locale with an 8-bit character set, made in the scratch folder.
    std::string dir = qor::test::scratch_folder("ft-locale");
    qor::test::run_result made =
        qor::test::run_program("/usr/bin/localedef", {"-i", "de_DE", "-f", "ISO-8859-1", dir + "/de_DE.ISO-8859-1"});
    // The C library looks for locales in this folder, so it must be set before setlocale is asked
    // for the new one.
    setenv("LOCPATH", dir.c_str(), 1);
    const char *previous = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the text setlocale returns may be overwritten by the next call to it.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1")) {
        // The variable belongs to the whole process, so it is removed on this way out as well. The
        // failed setlocale has left the locale as it was.
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no 8-bit locale could be made: " << made.out;
    }
    // The byte e9 is a letter in ISO-8859-1 and no character in the C locale, so a sniffer built
    // on the locale's character tests would answer differently. The text is 12 bytes long.
    const char accented[] = "caf\xe9 au lait";
    t_fourcc in_latin1 = 0, in_c = 0;
    long found_latin1 = fileformat_sniffdata(accented, 12, &in_latin1, nullptr, 0);
    // The same bytes are judged again under the C locale; the saved locale comes back before the
    // results are compared.
    std::setlocale(LC_CTYPE, "C");
    long found_c = fileformat_sniffdata(accented, 12, &in_c, nullptr, 0);
    std::setlocale(LC_CTYPE, saved.c_str());
    unsetenv("LOCPATH");
    EXPECT_EQ(found_latin1, found_c);
    EXPECT_EQ(in_latin1, in_c);
    EXPECT_NE(in_c, code("TEXT"));
}

TEST(Sniffers, DefineSnifferIsBounded) {
    // A type alone, then a pattern, for a type no sniffer has.
    auto define = [](const std::vector<atom> &atoms) {
        // Returns what the definition posts: an error text when it is refused, and nothing when it
        // is accepted.
        return posts_of([&] {
            fileformat_definesniffer(nullptr, S("definesniffer"), static_cast<long>(atoms.size()),
                                     const_cast<atom *>(atoms.data()));
        });
    };
    // One atom for the type and 299 for the pattern, which is more than the 256 allowed.
    std::vector<atom> big(300);
    atom_setsym(&big[0], S("BIGT"));
    for (std::size_t i = 1; i < big.size(); ++i) atom_setlong(&big[i], 'a');
    EXPECT_NE(define(big).find("at most 256"), std::string::npos);
    std::vector<atom> wide(3);
    atom_setsym(&wide[0], S("WIDE"));
    atom_setlong(&wide[1], 'a');
    // 65536 + 98 would become 98, the letter b, if it were cut to the 16 bits of a pattern entry.
    // The sniffer would then match "ab", so the value has to be refused before it is stored.
    atom_setlong(&wide[2], 65536 + 'b');
    EXPECT_NE(define(wide).find("no byte value"), std::string::npos);
    std::string text(300, 'a');
    t_fourcc type = 0, big_type = code("BIGT"), wide_type = code("WIDE");
    // Neither refused definition may leave a sniffer behind, not even one with a shortened
    // pattern. The text of 300 letters would match the first of them.
    EXPECT_EQ(fileformat_sniffdata(text.data(), 300, &type, &big_type, 1), 0);
    EXPECT_EQ(fileformat_sniffdata("ab", 2, &type, &wide_type, 1), 0);
    // The limit also holds for a sniffer installed directly. The callback accepts everything, so
    // the length of 257 is the reason for the refusal.
    EXPECT_EQ(fileformat_installsniffer(code("HUGE"), [](void *, const unsigned char *, long, long, t_atom_long,
                                                         const short *) -> long { return 1; },
                                        257, nullptr),
              -1);
    // Posts still waiting are served now, before the next definition, which is expected to post
    // nothing.
    qor::test::serve_posts();

    // 256 entries are fine, and "*" matches any byte; a second "TEXT" sniffer is dropped.
    std::vector<atom> full(257);
    atom_setsym(&full[0], S("FULL"));
    // Atom 0 is the type, so atom 2 is the second pattern entry. It stands over text[1], which is
    // set to z below so that the wildcard is really needed.
    for (std::size_t i = 1; i < full.size(); ++i) atom_setsym(&full[i], S(i == 2 ? "*" : "a"));
    EXPECT_EQ(define(full), "");
    text[1] = 'z';
    t_fourcc full_type = code("FULL");
    EXPECT_EQ(fileformat_sniffdata(text.data(), 300, &type, &full_type, 1), 1);
    std::vector<atom> second = syms({"TEXT", "x", "y"});
    define(second);
    // The bytes do not fit the pattern x y. If the second definition had replaced the first, "ab"
    // would no longer be text.
    EXPECT_EQ(fileformat_sniffdata("ab", 2, &type, nullptr, 0), 1);
    EXPECT_EQ(type, code("TEXT"));
}

TEST_F(FileFolder, AmbiguousSuffixIsSniffed) {
    write("text.PAT", "qor v2;\n");
    write("legacy.PAT", std::string("\x03\x00\x01\x02", 4));
    write("other.PAT", std::string("\x01\x02\x03\x04", 4));
    write("empty", "");
    // The contents choose between the two types of ".pat". Where they fit neither, as in
    // "other.PAT", the table's first type stands. The empty file has no suffix and is text by its
    // contents.
    struct {
        const char *name;
        const char *type;
    } cases[] = {{"text.PAT", "TEXT"}, {"legacy.PAT", "qorb"}, {"other.PAT", "qorb"}, {"empty", "TEXT"}};
    for (const auto &c : cases) {
        t_fourcc type = 0;
        EXPECT_EQ(fileformat_filetype(c.name, id_, &type, nullptr, 0, 1), 1) << c.name;
        EXPECT_EQ(text_of(type), c.type) << c.name;
    }
    t_fourcc type = 0;
    // A last argument of 0 leaves the file unread, so the same text file gets the first type
    // listed for its suffix.
    EXPECT_EQ(fileformat_filetype("text.PAT", id_, &type, nullptr, 0, 0), 1);
    EXPECT_EQ(text_of(type), "qorb");
    EXPECT_EQ(fileformat_sniff("missing", id_, &type, nullptr, 0), 0);

    subfolder("x.qorpat");
    // A folder whose suffix belongs to a document is a folder first. The foldertest form with a
    // last argument of 0 goes by the suffix alone and says JSON.
    EXPECT_EQ(fileformat_filetype("x.qorpat", id_, &type, nullptr, 0, 0), 1);
    EXPECT_EQ(text_of(type), "fold");
    EXPECT_EQ(fileformat_filetype_foldertest("x.qorpat", id_, &type, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(text_of(type), "JSON");
    subfolder("plug.qbo");
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    EXPECT_EQ(fileformat_ispkg("plug.qbo", id_, suffix, &type), 1);
    EXPECT_STREQ(suffix, ".qbo");
    EXPECT_EQ(text_of(type), "iLaX");
    // Being a package, the folder keeps the type of its suffix, where "x.qorpat" became "fold".
    EXPECT_EQ(fileformat_filetype("plug.qbo", id_, &type, nullptr, 0, 1), 1);
    EXPECT_EQ(text_of(type), "iLaX");
}

// The package query on a platform reference: the package flag, the item's
// extension and its type; an item that is gone clears both outputs.
TEST_F(FileFolder, PackageQueryOnAReference) {
    subfolder("plug.qbo");
    subfolder("plain.zzq");
    subfolder("noext");
    write("notes.txt", "x");
    write("gone.txt", "x");
    struct row {
        const char *name;
        long package;
        const char *extension;  // null: none
        const char *type;       // null: 0
    };
    // The type is filled in for a package only: "notes.txt" gets 0 although the table knows its
    // suffix. The extension comes without its dot and is null when there is none.
    for (const row &r : {row{"plug.qbo", 1, "qbo", "iLaX"}, row{"plain.zzq", 0, "zzq", nullptr},
                         row{"noext", 0, nullptr, nullptr}, row{"notes.txt", 0, "txt", nullptr}}) {
        SCOPED_TRACE(r.name);
        t_fsref ref{};
        ASSERT_EQ(path_tofsref(id_, r.name, &ref), 0);
        // Both outputs start with marker values, so a null or a 0 afterwards must have been
        // written by the query.
        symbol *extension = S("unset");
        t_fourcc type = code("unst");
        EXPECT_EQ(fileformat_ispackage(&ref, &extension, &type), r.package);
        if (r.extension)
            EXPECT_EQ(extension, S(r.extension));
        else
            EXPECT_EQ(extension, nullptr);
        EXPECT_EQ(type, r.type ? code(r.type) : 0u);
        EXPECT_EQ(fileformat_ispackage(&ref, nullptr, nullptr), r.package);  // the outputs are optional
    }
    t_fsref gone{};
    // The reference is made while the file exists and used after it is removed, which is how a
    // reference goes stale.
    ASSERT_EQ(path_tofsref(id_, "gone.txt", &gone), 0);
    fs::remove(root_ + "/gone.txt");
    symbol *extension = S("unset");
    t_fourcc type = code("unst");
    EXPECT_EQ(fileformat_ispackage(&gone, &extension, &type), 0);
    EXPECT_EQ(extension, nullptr);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(fileformat_ispackage(nullptr, &extension, &type), 0);
}

// --- File kinds --------------------------------------------------------------

TEST_F(FileFolder, KindsOfFiles) {
    symbol *kind = nullptr;
    write("unknown.zzq", "x");
    // A result of -1 still comes with a usable name, "file" or "folder", so the kind must not be
    // taken as unset on failure.
    EXPECT_EQ(filekind_getname("unknown.zzq", id_, &kind), -1);
    EXPECT_STREQ(kind->name, "file");
    subfolder("plain");
    EXPECT_EQ(filekind_getname("plain", id_, &kind), -1);
    EXPECT_STREQ(kind->name, "folder");

    t_path examples = subfolder("examples");
    write("examples/a.qorpat", "{}");
    EXPECT_EQ(filekind_getname("a.qorpat", examples, &kind), 0);
    EXPECT_STREQ(kind->name, "patcher");

    // A child kind tied to the folder name "help" wins below such a folder.
    std::vector<atom> define = syms({"helppatcher", "@parent", "patcher", "@folder", "help"});
    // The attributes follow the name in pairs. The kind stays defined after this call, and the
    // lookups below rely on it.
    filekind_define(nullptr, S("definekind"), 5, define.data());
    t_path sub = subfolder("help/sub");
    write("help/sub/x.qorpat", "{}");
    EXPECT_EQ(filekind_getname("x.qorpat", sub, &kind), 0);
    EXPECT_STREQ(kind->name, "helppatcher");
    // The kind is both input and output here: the search runs among the children of the kind
    // passed in, so it must be set first.
    kind = S("patcher");
    EXPECT_EQ(filekind_resolve_folderkinds("x.qorpat", sub, &kind), 0);
    EXPECT_STREQ(kind->name, "helppatcher");
    EXPECT_EQ(filekind_getname_tryfilenamefirst("x.qorpat", sub, &kind), 0);
    EXPECT_STREQ(kind->name, "helppatcher");
    t_path deep = subfolder("help/a/b/c/d");
    write("help/a/b/c/d/y.qorpat", "{}");
    // From the file's folder upwards the levels are d, c, b and a; "help" would be the fifth. For
    // "x.qorpat" it is the second, after "sub", and is found.
    EXPECT_EQ(filekind_getname("y.qorpat", deep, &kind), 0);
    EXPECT_STREQ(kind->name, "patcher");  // only four levels are looked at

    // The kind's folder is found by name on the search path.
    t_filekind *found = nullptr;
    ASSERT_EQ(filekind_getobj("x.qorpat", sub, &found), 0);
    auto *helppatcher = reinterpret_cast<object *>(found);
    ASSERT_NE(helppatcher, nullptr);
    // The folder "help" exists, but its parent is not on the search path yet, so there is nothing
    // to find and the path is 0.
    EXPECT_EQ(object_attr_getlong(helppatcher, S("definedpath")), 0);
    path_addpath(id_, 1, 0);
    t_path help = subfolder("help");
    // The same object now gives the folder's id without being defined again, so the folder is
    // looked up when the attribute is read.
    EXPECT_EQ(object_attr_getlong(helppatcher, S("definedpath")), help);
    // The search path is shared by the whole process, so the folder is taken off again before
    // other tests run.
    path_removepath(id_);
    ASSERT_EQ(filekind_getobj("a.qorpat", examples, &found), 0);
    EXPECT_EQ(object_attr_getlong(found, S("definedpath")), 0);  // defines no folder
}

TEST(FileKinds, PairsNamesAndDefinitions) {
    symbol *kind = nullptr;
    // The pair ".txt" and TEXT already belongs to "textfile". The new kind does not take it over,
    // but still lists TEXT among its own types below.
    filekind_add(S("mytext"), S(".txt"), S("TEXT"));
    EXPECT_EQ(filekind_suffixtokindname(S(".txt"), S("TEXT"), &kind), 0);
    EXPECT_STREQ(kind->name, "textfile");  // the first kind keeps the pair
    long count = 0, haspairs = 0;
    t_fourcc *types = nullptr;
    ASSERT_EQ(filekind_getfiletypes(S("mytext"), &count, &types, &haspairs), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], code("TEXT"));
    EXPECT_EQ(haspairs, 1);
    // The array of types is handed to the caller, who must free it.
    sysmem_freeptr(types);
    EXPECT_EQ(filekind_getfiletypes(S("nosuchkind"), &count, &types, &haspairs), -1);

    // With type 0 the suffix decides; without a suffix the type decides. With neither, the result
    // is -1 and the fallback name "file".
    EXPECT_EQ(filekind_getname_fromfilename("a.qorpat", 0, &kind), 0);
    EXPECT_STREQ(kind->name, "patcher");
    EXPECT_EQ(filekind_getname_fromfilename("noext", code("JSON"), &kind), 0);
    EXPECT_STREQ(kind->name, "patcher");
    EXPECT_EQ(filekind_getname_fromfilename("noext", 0, &kind), -1);
    EXPECT_STREQ(kind->name, "file");
    EXPECT_STREQ(filekind_geticonfileforname(S("patcher"))->name, "patcher_icon.png");
    EXPECT_EQ(filekind_geticonfileforname(S("nosuchkind")), nullptr);

    fileformat_add(S(".qorref.xml"), S("QREF"), 0, nullptr, S("reference"));
    // The last argument of 1 allows the suffix with two dots. With 0 just ".xml" is looked at, and
    // that has no kind.
    EXPECT_EQ(filekind_getname_fromfilename_ext("x.qorref.xml", 0, &kind, 1), 0);
    EXPECT_STREQ(kind->name, "reference");
    EXPECT_EQ(filekind_getname_fromfilename_ext("x.qorref.xml", 0, &kind, 0), -1);

    // A short type is stored under its own text: files find no kind by it.
    fileformat_add(S(".shrt"), S("AB"), 0, nullptr, S("shortkind"));
    EXPECT_EQ(filekind_getname_fromfilename("x.shrt", 0, &kind), -1);

    std::vector<atom> bad = syms({"kx", "@showextension", "abc"});
    std::string posted = posts_of([&] { filekind_define(nullptr, S("definekind"), 3, bad.data()); });
    // The error text names the offending value, and it is posted instead of being returned.
    EXPECT_NE(posted.find("abc: bad number"), std::string::npos) << posted;

    // Re-parenting moves a kind between parents' children.
    std::vector<atom> a = syms({"movable", "@parent", "patcher", "@folder", "movehere"});
    filekind_define(nullptr, S("definekind"), 5, a.data());
    std::vector<atom> b = syms({"movable", "@parent", "textfile"});
    filekind_define(nullptr, S("definekind"), 3, b.data());
    // Set again because the search starts from the kind passed in. If "movable" were still among
    // the children of "patcher", the name "movehere" could lead to it.
    kind = S("patcher");
    filekind_resolve_folderkinds("movehere", 0, &kind);
    EXPECT_STREQ(kind->name, "patcher");

    std::string dump = posts_of([] { filekind_dump(); });
    EXPECT_NE(dump.find("current kind mappings:"), std::string::npos);
    EXPECT_NE(dump.find(" suff_.qorpat/type_JSON -> patcher"), std::string::npos) << dump;

    symbol **names = nullptr;
    filekind_getnames(&count, &names);
    // Also guards the loop below, which would check nothing if there were fewer than two names.
    ASSERT_GT(count, 5);
    for (long i = 1; i < count; ++i) EXPECT_LE(std::string(names[i - 1]->name), std::string(names[i]->name));
    // Frees the array alone; the symbols it points to are shared and stay.
    sysmem_freeptr(names);
}

}  // namespace
