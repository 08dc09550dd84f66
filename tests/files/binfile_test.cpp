// Binbuf files (text and legacy binary form) and the legacy binary message
// format: its byte encoding, the symbol table, damaged files, whole-file
// saves and loading with evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qor/qor.h"
#include "quiet_core_table.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::console;
using qor::test::core_table_scope;

namespace {

// Walks the binbuf with two cursors that start at 0 and that binbuf_getatom moves along; a nonzero
// return ends the walk. An empty binbuf gives an empty vector, so callers check the size before
// they index.
std::vector<atom> atoms_of(t_binbuf *b) {
    std::vector<atom> v;
    long tp = 0, vp = 0;
    atom a{};
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) v.push_back(a);
    return v;
}

// gensym gives the same pointer for the same name, which lets same() compare symbols by their
// value word.
atom sym(const char *s) {
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}
atom num(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}
atom flt(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}
// An atom that is a type plus a number. For ATOM_DOLLAR the number is the argument, so
// sep(ATOM_DOLLAR, 3) prints as $3; semicolons and commas leave it 0.
atom sep(short type, t_atom_long v = 0) {
    atom a;
    a.type = type;
    a.value.w_long = v;
    return a;
}
// The name goes in without its leading dollar sign: dollsym("0-x") is written to text as $0-x.
atom dollsym(const char *s) {
    atom a;
    a.type = ATOM_DOLLSYM;
    a.value.w_sym = gensym(s);
    return a;
}

// Builds the string byte by byte so that zeros inside it count; a string made from a plain literal
// would end at the first zero. Taking ints lets values above 0x7F be listed without a narrowing
// error.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back(static_cast<char>(c));
    return s;
}
// The four header bytes that begin a binary file here. The tests put it before the atoms' bytes,
// whose tags hold the kind in the high four bits and a small value, an index or a byte count in
// the low four.
const std::string kVersion = bytes({2, 0, 0, 0});

// Gives each test a scratch folder and two binbufs. The usual path is fill b_, write it to a file,
// compare the file's bytes, read the file into c_ and compare the atoms of both.
class BinFiles : public qor::test::folder_test {
protected:
    using folder_test::write;  // beside the binbuf writer below
    void SetUp() override {
        folder_test::SetUp();
        b_ = binbuf_new();
        c_ = binbuf_new();
    }
    void TearDown() override {
        object_free(b_);
        object_free(c_);
    }
    std::string get(const std::string &name) const { return qor::test::read_file(path(name)); }
    // Replaces the contents rather than adding to them, so one binbuf can serve several rows of a
    // test. The atom count is cast to short, which bounds the list's length.
    void fill(t_binbuf *b, std::vector<atom> atoms) {
        binbuf_clear(b);
        binbuf_insq(b, static_cast<short>(atoms.size()), atoms.data(), 1, 0);
    }
    // A binary of 0 picks the text form and 1 the legacy binary form; the result is binbuf_write's
    // own, 0 on success.
    short write(t_binbuf *b, const std::string &name, short binary) {
        return binbuf_write(b, name.c_str(), folder_, binary);
    }
    short read(t_binbuf *b, const std::string &name, short binary) {
        return binbuf_read(b, name.c_str(), folder_, binary);
    }
    // Floats are compared as doubles, exactly and without a tolerance. Semicolons and commas match
    // by type alone, since their value word carries nothing. The rest compare the whole value
    // word, which for symbols is the interned pointer.
    static bool same(const std::vector<atom> &a, const std::vector<atom> &b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].type != b[i].type) return false;
            if (a[i].type == ATOM_FLOAT ? a[i].value.w_float != b[i].value.w_float
                                        : (a[i].type != ATOM_SEMI && a[i].type != ATOM_COMMA &&
                                           a[i].value.w_long != b[i].value.w_long))
                return false;
        }
        return true;
    }
    // Reading back into c_ leaves b_ as it was written, so a comparison never sets a binbuf
    // against itself.
    t_binbuf *b_ = nullptr, *c_ = nullptr;
};

// --- Text files ------------------------------------------------------------------

TEST_F(BinFiles, TextFileKeepsAtomsAndFloatsReadAsTheirText) {
    fill(b_, {sym("set"), num(-42), sym("hello world"), sym("1.5"), sep(ATOM_COMMA), sep(ATOM_DOLLAR, 3),
              dollsym("0-x"), flt(0.1), flt(2.0), sep(ATOM_SEMI), sym("a;b"), num(1LL << 40), sep(ATOM_SEMI)});
    ASSERT_EQ(write(b_, "a.txt", 0), 0);
    // Native line ends: each semicolon's carriage return is a line feed.
    const std::string text = get("a.txt");
    // The symbol 1.5 is quoted so that it does not come back as a float, and the semicolon inside
    // a;b is escaped so that it does not end the message. 2^40 keeps all its digits here, unlike
    // in the binary form.
    EXPECT_EQ(text, "set -42 \"hello world\" \"1.5\", $3 $0-x 0.1 2.;\na\\;b 1099511627776;\n");
    ASSERT_EQ(read(c_, "a.txt", 0), 0);
    // Floats come back as their trimmed decimal text reads: 0.1 is "0.1".
    EXPECT_TRUE(same(atoms_of(b_), atoms_of(c_)));
    // A third is written with six decimals, so it returns as the double nearest 0.333333 and no
    // longer equals what was stored.
    fill(b_, {flt(1.0 / 3.0), sep(ATOM_SEMI)});
    ASSERT_EQ(write(b_, "third.txt", 0), 0);
    ASSERT_EQ(read(c_, "third.txt", 0), 0);
    ASSERT_EQ(atoms_of(c_).size(), 2u);
    EXPECT_EQ(atoms_of(c_)[0].value.w_float, 0.333333);
}

// The binbuf holds atoms before the failing read, so a count of 0 afterwards shows that the read
// cleared it. The Mac Roman literal is split after its first \xD4 because the b that follows is a
// hex digit too and would join the escape.
TEST_F(BinFiles, TextReadErrorsAreReportedAndLeaveTheBinbufEmpty) {
    console heard;
    core_table_scope scope(&heard);
    fill(b_, {sym("x"), sep(ATOM_SEMI)});
    EXPECT_EQ(read(b_, "missing.txt", 0), -1);
    EXPECT_TRUE(heard.heard("missing.txt: can't load, error"));
    EXPECT_EQ(binbuf_countatoms(b_), 0);
    // Bytes that are not UTF-8 read as Mac Roman without failing.
    write("roman.txt", "a \xD4" "b c\xD4;");
    ASSERT_EQ(read(b_, "roman.txt", 0), 0);
    EXPECT_GT(binbuf_countatoms(b_), 0);
}

TEST_F(BinFiles, WritingIntoAMissingFolderFailsAndSaysSo) {
    console heard;
    core_table_scope scope(&heard);
    fill(b_, {sym("x"), sep(ATOM_SEMI)});
    for (short binary : {0, 1}) {
        EXPECT_EQ(write(b_, "no/such/folder.txt", binary), 1) << binary;
    }
    EXPECT_TRUE(heard.heard("error"));
}

// --- Legacy binary encoding -----------------------------------------------------

TEST_F(BinFiles, SetFiveIsWrittenAsTheLegacyBytesAndReadsBack) {
    fill(b_, {sym("set"), num(5), sep(ATOM_SEMI)});
    ASSERT_EQ(write(b_, "set.bin", 1), 0);
    // 0x70 is a symbol with index 0, and its name follows because this is its first use. 0x55 is
    // the integer 5 held in the tag itself, and 0xA0 is the semicolon.
    EXPECT_EQ(get("set.bin"), kVersion + bytes({0x70, 's', 'e', 't', 0, 0x55, 0xA0}));
    ASSERT_EQ(read(c_, "set.bin", 1), 0);
    EXPECT_TRUE(same(atoms_of(b_), atoms_of(c_)));
}

// Values 0 to 15 sit in the tag's low four bits. Beyond that the tag is 0x11, 0x12 or 0x14 and its
// low digit counts the little-endian bytes after it. One byte is unsigned, so 200 fits but -1
// takes two; two bytes are signed, so 40000 takes four.
TEST_F(BinFiles, IntegersTakeTheSmallestEncoding) {
    struct row {
        t_atom_long value;
        std::string encoded;
        t_atom_long reads;
    } rows[] = {
        {0, bytes({0x50}), 0},
        {15, bytes({0x5F}), 15},
        {200, bytes({0x11, 0xC8}), 200},
        {300, bytes({0x12, 0x2C, 0x01}), 300},
        {-1, bytes({0x12, 0xFF, 0xFF}), -1},
        {-32768, bytes({0x12, 0x00, 0x80}), -32768},
        {40000, bytes({0x14, 0x40, 0x9C, 0x00, 0x00}), 40000},
        {-2147483647 - 1, bytes({0x14, 0, 0, 0, 0x80}), -2147483647 - 1},
    };
    for (const row &r : rows) {
        // No semicolon is added, so the file is the header and the integer's bytes alone.
        fill(b_, {num(r.value)});
        ASSERT_EQ(write(b_, "n.bin", 1), 0);
        EXPECT_EQ(get("n.bin"), kVersion + r.encoded) << r.value;
        ASSERT_EQ(read(c_, "n.bin", 1), 0);
        ASSERT_EQ(atoms_of(c_).size(), 1u);
        EXPECT_EQ(atoms_of(c_)[0].value.w_long, r.reads) << r.value;
    }
}

TEST_F(BinFiles, TooLargeIntegersWarnAndKeepTheirLow32Bits) {
    console heard;
    core_table_scope scope(&heard);
    // 2^32 + 7 loses its high half and leaves 7, which then takes the small form 0x57. The save
    // still returns 0; the console message is the sign of the loss.
    fill(b_, {num((1LL << 32) + 7)});
    ASSERT_EQ(write(b_, "big.bin", 1), 0);
    EXPECT_TRUE(heard.heard("bf_putatom: atom contains value too big for binbuf!"));
    EXPECT_EQ(get("big.bin"), kVersion + bytes({0x57}));
}

// Seventeen distinct names take the table one past the sixteen indexes that fit in a tag, so both
// index forms appear in one file.
TEST_F(BinFiles, SymbolsArePlacedInTheTableOnceAndPlaceholdersShareIt) {
    std::vector<atom> atoms;
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i) names.push_back("s" + std::to_string(i));
    for (const std::string &n : names) atoms.push_back(sym(n.c_str()));
    atoms.push_back(sym("s0"));
    atoms.push_back(dollsym("s16"));
    atoms.push_back(dollsym("0-y"));
    atoms.push_back(sep(ATOM_DOLLAR, 4));
    atoms.push_back(sep(ATOM_COMMA));
    atoms.push_back(flt(0.1));
    fill(b_, atoms);
    ASSERT_EQ(write(b_, "syms.bin", 1), 0);
    std::string want = kVersion;
    // Indexes 0 to 15 go into the tag, from 0x70 for s0 to 0x7F for s15, with the name and its
    // closing zero after it.
    for (int i = 0; i < 16; ++i) want += std::string(1, static_cast<char>(0x70 + i)) + names[i] + '\0';
    // Index 16 no longer fits in four bits: the tag becomes 0x31 and one index byte follows it.
    want += bytes({0x31, 16}) + "s16" + '\0';
    // The second s0 is a bare 0x70, as its name is already in the table. The placeholder for s16
    // reuses entry 16 and has no name either, while 0-y is new, so it takes entry 17 and brings
    // its name.
    want += bytes({0x70, 0xD1, 16, 0xD1, 17}) + "0-y" + '\0';
    // These are $4 with the number in the tag, the comma, and the tag of a four-byte float.
    want += bytes({0xC4, 0xB0, 0x24});
    const float f = 0.1f;
    want += std::string(reinterpret_cast<const char *>(&f), 4);
    EXPECT_EQ(get("syms.bin"), want);
    ASSERT_EQ(read(c_, "syms.bin", 1), 0);
    std::vector<atom> expect = atoms;
    // 0.1 narrowed to a float and widened again is a different double, so the expected atom has to
    // go the same way before the exact comparison.
    expect.back().value.w_float = static_cast<double>(0.1f);  // single precision
    EXPECT_TRUE(same(expect, atoms_of(c_)));
}

// An atom is put in first, so the count of 0 shows that reading replaces the old contents even
// when the file has none.
TEST_F(BinFiles, AFileOfOnlyTheVersionIsEmpty) {
    write("empty.bin", kVersion);
    fill(b_, {sym("x")});
    ASSERT_EQ(read(b_, "empty.bin", 1), 0);
    EXPECT_EQ(binbuf_countatoms(b_), 0);
}

// --- Damaged and foreign files --------------------------------------------------

TEST_F(BinFiles, DamagedFilesAreRefusedWithAClearError) {
    // The result separates the failures: 1 for a file that is missing, shorter than its header or
    // in the old format, -1 for a wrong magic number or damage among the atoms. An index equal to
    // the table's size introduces a name, so after the single name a, 0x75 asks for entry 5 of a
    // table of one.
    struct row {
        const char *what;
        std::string content;
        short result;
        const char *message;
    } rows[] = {
        {"symbol index past the table", kVersion + bytes({0x70, 'a', 0, 0x75}), -1, "bad symbol index 5"},
        {"symbol index with an empty table", kVersion + bytes({0x71}), -1, "bad symbol index 1"},
        {"negative wide index", kVersion + bytes({0x32, 0xFF, 0xFF}), -1, "bad symbol index -1"},
        {"integer cut short", kVersion + bytes({0x14, 1, 2}), -1, "ends inside an atom"},
        {"name without its end", kVersion + bytes({0x70, 'a', 'b'}), -1, "ends inside a symbol name"},
        {"bad integer size", kVersion + bytes({0x13, 1, 2, 3}), -1, "bad integer size 3"},
        {"version 4", bytes({4, 0, 0, 0, 0x55}), -1, "bad magic number"},
        {"old format", bytes({0, 0, 0, 1, 0x55}), 1, "can't read old format files"},
        {"too short", bytes({2, 0}), 1, "reading file"},
        {"missing", "", 1, "opening file"},
    };
    for (const row &r : rows) {
        // A fresh console for each row keeps a message from an earlier row from satisfying this
        // one.
        console heard;
        core_table_scope scope(&heard);
        if (std::string(r.what) != "missing") write("bad.bin", r.content);
        else fs::remove(path("bad.bin"));
        fill(b_, {sym("kept")});
        EXPECT_EQ(read(b_, "bad.bin", 1), r.result) << r.what;
        EXPECT_TRUE(heard.heard(r.message)) << r.what;
        EXPECT_EQ(binbuf_countatoms(b_), 0) << r.what;
    }
}

// 0x60 is 96, the byte named in the message. Unlike the damage above, this read returns 0 and
// keeps what came before: the 5 from 0x55 stays, and the 6 that 0x56 would give is not reached.
TEST_F(BinFiles, ABadTagEndsTheAtomsWithAnError) {
    console heard;
    core_table_scope scope(&heard);
    write("tag.bin", kVersion + bytes({0x55, 0x60, 0x56}));
    EXPECT_EQ(read(b_, "tag.bin", 1), 0);
    EXPECT_TRUE(heard.heard("bad file byte 96"));
    ASSERT_EQ(atoms_of(b_).size(), 1u);
    EXPECT_EQ(atoms_of(b_)[0].value.w_long, 5);
}

TEST_F(BinFiles, FormatCheckTellsOldFilesFromNew) {
    write("old.bin", bytes({0, 0, 0, 1}));
    write("new.bin", kVersion);
    // Starting at -1, which is neither answer, shows that the 0 for the old file was set by the
    // call.
    short isnew = -1;
    ASSERT_EQ(bf_newformat("old.bin", folder_, &isnew), 0);
    EXPECT_EQ(isnew, 0);
    ASSERT_EQ(bf_newformat("new.bin", folder_, &isnew), 0);
    EXPECT_EQ(isnew, 1);
    console heard;
    core_table_scope scope(&heard);
    EXPECT_EQ(bf_newformat("none.bin", folder_, &isnew), 1);
    EXPECT_TRUE(heard.heard("none.bin: error"));
}

// --- Saving whole ----------------------------------------------------------------

TEST_F(BinFiles, AFailedBinarySaveLeavesTheOldFileWhole) {
    fill(b_, {sym("old"), num(1), sep(ATOM_SEMI)});
    ASSERT_EQ(write(b_, "keep.bin", 1), 0);
    const std::string before = get("keep.bin");
    // A write that fails half way (here: memory for the symbol table runs out,
    // as bf_writeerror reports it) writes nothing.
    ASSERT_EQ(bf_opentowrite("keep.bin", folder_, 1), 0);
    // The save is driven by hand through open, put and quit, so that a failure code can be handed
    // in before the file is finished.
    atom a = sym("new");
    bf_putatom(&a);
    EXPECT_NE(bs_quit(-4), 0);
    EXPECT_EQ(get("keep.bin"), before);
    // The folder keeps no temporary or partial file.
    int files = 0;
    // Adds 1 for each regular file, so a leftover beside keep.bin would make the total 2.
    for (const auto &e : fs::directory_iterator(root_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A good save replaces it.
    fill(b_, {sym("new"), sep(ATOM_SEMI)});
    ASSERT_EQ(write(b_, "keep.bin", 1), 0);
    ASSERT_EQ(read(c_, "keep.bin", 1), 0);
    EXPECT_TRUE(same(atoms_of(b_), atoms_of(c_)));
}

TEST_F(BinFiles, ASaveThatCannotBeMadeKeepsTheOldFile) {
    // Permission bits do not hold back the superuser, so the saves below would succeed and prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    console heard;
    core_table_scope scope(&heard);
    fs::create_directory(path("ro"));
    t_path ro = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(path("ro").c_str(), &ro, name), 0);
    fill(b_, {sym("old"), sep(ATOM_SEMI)});
    ASSERT_EQ(binbuf_write(b_, "keep.bin", ro, 1), 0);
    const std::string before = get("ro/keep.bin");
    // This comes after the first save, which needs a writable folder. Read and execute stay on, so
    // the folder can still be entered.
    fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    fill(b_, {sym("new"), sep(ATOM_SEMI)});
    // The results are kept and checked further down, so that the folder gets its permissions back
    // before any check runs and the old file is then read under normal rights.
    const short binary = binbuf_write(b_, "keep.bin", ro, 1);
    const short text = binbuf_write(b_, "keep.bin", ro, 0);
    fs::permissions(path("ro"), fs::perms::owner_all);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(text, 1);
    EXPECT_TRUE(heard.heard("keep.bin: error"));
    EXPECT_EQ(get("ro/keep.bin"), before);
}

// --- Loading with evaluation ----------------------------------------------------

struct receiver {
    object ob;
    long got;
};

// Returns the receiver so that the loads below have a result to hand back: evaluating the message
// yields this pointer, which the test compares with the object's address.
void *receiver_int(receiver *x, long v) {
    x->got = v;
    return x;
}

// The static local runs the lambda once, so repeated calls share one registered class. ARG_LONG
// delivers the message's integer to receiver_int as a plain long.
qorclass *receiver_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("binfile_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(receiver_int)), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(BinFiles, FastLoadsEvaluateTheAtoms) {
    auto *r = static_cast<receiver *>(object_alloc(receiver_class()));
    symbol *name = gensym("binfile_test_receiver");
    // Evaluation finds its target through the binding of the message's first symbol, so this must
    // be set before the first load.
    name->binding = r;
    // "binfile_test_receiver 300;" from a file and from memory.
    std::string content = kVersion + bytes({0x70}) + name->name + '\0' + bytes({0x12, 0x2C, 0x01, 0xA0});
    write("load.bin", content);
    EXPECT_EQ(bf_fastload("load.bin", folder_, 1, 0, nullptr), &r->ob);
    EXPECT_EQ(r->got, 300);
    // Cleared so that the second 300 can come from the load from memory alone.
    r->got = 0;
    t_handle h = sysmem_newhandle(static_cast<long>(content.size()));
    std::memcpy(*h, content.data(), content.size());
    EXPECT_EQ(bf_singlefast(h, static_cast<long>(content.size()), 0, nullptr), &r->ob);  // frees h
    EXPECT_EQ(r->got, 300);

    console heard;
    core_table_scope scope(&heard);
    write("bad.bin", bytes({4, 0, 0, 0, 0x55}));
    EXPECT_EQ(bf_fastload("bad.bin", folder_, 1, 0, nullptr), nullptr);
    EXPECT_TRUE(heard.heard("bad.bin: can't open, bad header."));
    // The header is good and x takes entry 0, but 0x7A asks for entry 10. The load gets past the
    // header check and fails on the atoms, hence a different message from the one above.
    write("damaged.bin", kVersion + bytes({0x70, 'x', 0, 0x7A}));
    EXPECT_EQ(bf_fastload("damaged.bin", folder_, 1, 0, nullptr), nullptr);
    EXPECT_TRUE(heard.heard("damaged.bin: bad binary file"));
    // Symbols outlive the test, so the binding is dropped before the object is freed; otherwise
    // the name would still point at released memory.
    name->binding = nullptr;
    freeobject(&r->ob);
}

}  // namespace
