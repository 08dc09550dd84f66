// The file object: numbers in both byte orders, lines, strings, the
// attributes' choices, opening by name and inside a collective.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"

namespace {

using qor::test::folder_test;

// Drives "obfile" objects through messages and attributes, as a patcher would, and compares the
// results with the bytes on disk. The atom builders make the arguments, file_object creates the
// object and sends the messages, and take_array with longs or names turns a returned array into
// plain vectors. FileObject makes the test's folder the default one, so bare names resolve there.
// The collective and dialog tests install an interface of their own and register the program's
// again before it goes out of scope.
atom sym_atom(const char *text) {
    atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

atom long_atom(t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom float_atom(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

// A file object made by name with the atoms, freed with the holder.
struct file_object {
    // The atoms are the creation line: file name, access, then any number of file types. An empty
    // list makes an object without a file.
    explicit file_object(std::vector<atom> args) {
        x = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("obfile"), static_cast<long>(args.size()),
                                                   args.data()));
    }
    ~file_object() {
        if (x) object_free(x);
    }
    // The destructor frees x, so a copy would free the same object twice. Where a holder has to be
    // passed on, as from on(), it travels in a unique_ptr.
    file_object(const file_object &) = delete;
    file_object &operator=(const file_object &) = delete;

    // Sends the message; the returned atom (type ATOM_NONE when none was set).
    atom call(const char *selector, std::vector<atom> args = {}) {
        // The atom starts zeroed, so a method that sets no result leaves ATOM_NONE, which the
        // tests read as "nothing returned". The method's own error code is dropped here; a test
        // that needs it calls object_method_typed directly.
        atom rv{};
        object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.data(), &rv);
        return rv;
    }
    void set(const char *attr, const char *value) { object_attr_setsym(x, gensym(attr), gensym(value)); }
    symbol *sym(const char *attr) { return object_attr_getsym(x, gensym(attr)); }
    t_atom_long num(const char *attr) { return object_attr_getlong(x, gensym(attr)); }

    object *x = nullptr;
};

// The atoms of a returned atom array, which is freed.
std::vector<atom> take_array(const atom &rv) {
    std::vector<atom> out;
    // A cancelled dialog returns an object atom holding null, so the type alone isn't enough to go
    // on. Both cases give an empty vector.
    if (rv.type != ATOM_OBJ || !rv.value.w_obj) return out;
    auto *array = reinterpret_cast<t_atomarray *>(rv.value.w_obj);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(array, &ac, &av);
    // The atoms are copied out before the array that holds them is freed; av must not be used
    // after that.
    out.assign(av, av + ac);
    object_free(array);
    return out;
}

std::vector<t_atom_long> longs(const std::vector<atom> &atoms) {
    std::vector<t_atom_long> out;
    for (const atom &a : atoms) out.push_back(atom_getlong(&a));
    return out;
}

std::vector<std::string> names(const std::vector<atom> &atoms) {
    std::vector<std::string> out;
    for (const atom &a : atoms) out.emplace_back(atom_getsym(&a)->name);
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    // Bytes are appended one by one so that zeros are kept; building the string from a C string
    // would stop at the first zero.
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

class FileObject : public folder_test {
protected:
    void SetUp() override {
        // The base set-up comes first because folder_ is used right after it.
        folder_test::SetUp();
        path_setdefault(folder_, 0);
    }
    // A file object on the named file of the folder, with the access.
    std::unique_ptr<file_object> on(const std::string &name, const char *access = "readwrite") {
        // The checks here are EXPECTs because gtest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        auto f = std::make_unique<file_object>(std::vector<atom>{sym_atom(name.c_str()), sym_atom(access)});
        EXPECT_NE(f->x, nullptr);
        EXPECT_EQ(f->num("isopen"), 1) << name;
        return f;
    }
};

// --- Numbers ---------------------------------------------------------------------------------------

TEST_F(FileObject, NumbersAreWrittenInTheByteOrderAndReadBackSigned) {
    struct number_case {
        const char *message;
        const char *order;
        std::vector<atom> values;
        std::string written;
    };
    // Integers keep their low bits: 70000 is 0x11170, so 16 bits hold 0x1170, and 0x1FF becomes
    // the byte 0xFF. writechars takes the first character of a symbol and writes a zero byte for a
    // number or an empty symbol. The "native" row expects the low byte first, so it holds on
    // little-endian machines.
    const std::vector<number_case> cases = {
        {"writeint16", "big", {long_atom(70000)}, bytes({0x11, 0x70})},
        {"writeint16", "little", {long_atom(70000), long_atom(-2)}, bytes({0x70, 0x11, 0xFE, 0xFF})},
        {"writeint16", "native", {long_atom(0x1234)}, bytes({0x34, 0x12})},
        {"writeint32", "big", {long_atom(0x01020304)}, bytes({1, 2, 3, 4})},
        {"writeint32", "little", {long_atom(-1)}, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"writefloat32", "big", {float_atom(1.5)}, bytes({0x3F, 0xC0, 0, 0})},
        {"writefloat32", "little", {float_atom(1.5)}, bytes({0, 0, 0xC0, 0x3F})},
        {"writefloat64", "big", {float_atom(-2.0)}, bytes({0xC0, 0, 0, 0, 0, 0, 0, 0})},
        {"writebytes", "big", {long_atom(0x1FF), long_atom(65)}, bytes({0xFF, 65})},
        {"writechars", "big", {sym_atom("xyz"), long_atom(7), sym_atom("")}, bytes({'x', 0, 0})},
    };
    int n = 0;
    for (const number_case &c : cases) {
        const std::string name = "numbers" + std::to_string(n++);
        write(name, "");
        auto f = on(name);
        f->set("byteorder", c.order);
        atom rv = f->call(c.message, c.values);
        // The result counts values, not bytes: two 16-bit numbers return 2 although four bytes are
        // written.
        EXPECT_EQ(atom_getlong(&rv), static_cast<t_atom_long>(c.values.size())) << c.message << " " << c.order;
        // The file is closed before its content is read back by another route, so that nothing
        // written is still held by the open handle.
        f->call("close");
        EXPECT_EQ(qor::test::read_file(path(name)), c.written) << c.message << " " << c.order;
    }
}

TEST_F(FileObject, ReadsGiveSignedValuesWholeItemsAndNothingAtTheEnd) {
    write("le", bytes({0xFF, 0xFE, 0x01}));
    auto f = on("le", "read");
    f->set("byteorder", "little");
    // One whole value: the odd byte left over is not taken.
    EXPECT_EQ(longs(take_array(f->call("readint16", {long_atom(5)}))), (std::vector<t_atom_long>{-257}));
    // The bytes FF FE read low byte first are 0xFEFF, which is -257 as a signed 16-bit number.
    // Five values were asked for, but just one whole value fits in three bytes, so the position
    // stops at 2 and the last byte is left for readbytes.
    EXPECT_EQ(f->num("position"), 2);
    EXPECT_EQ(longs(take_array(f->call("readbytes", {long_atom(4)}))), (std::vector<t_atom_long>{1}));
    EXPECT_EQ(f->call("readbytes", {long_atom(1)}).type, ATOM_NONE);

    write("floats", "");
    auto g = on("floats");
    g->set("byteorder", "big");
    g->call("writefloat64", {float_atom(0.1), float_atom(-3.25)});
    g->call("writeint32", {long_atom(-70000)});
    // Reading and writing share one position. After 8 + 8 + 4 bytes it stands at 20, so it must go
    // back to 0 before the values can be read again.
    object_attr_setlong(g->x, gensym("position"), 0);
    std::vector<atom> got = take_array(g->call("readfloat64", {long_atom(2)}));
    ASSERT_EQ(got.size(), 2u);
    // Exact comparison is right here: the 64-bit value goes to disk and back without rounding,
    // even for 0.1, which has no exact binary form.
    EXPECT_EQ(atom_getfloat(&got[0]), 0.1);
    EXPECT_EQ(atom_getfloat(&got[1]), -3.25);
    EXPECT_EQ(longs(take_array(g->call("readint32", {long_atom(1)}))), (std::vector<t_atom_long>{-70000}));
}

TEST_F(FileObject, ReadsWithoutCountOrOpenFileReturnNothingAndHugeCountsReadWhatIsThere) {
    write("small", "abc");
    auto f = on("small", "read");
    // A missing, zero or negative count returns no array at all, not an empty one. These calls
    // don't move the position either, since the huge read below still starts at 'a'.
    for (const char *message : {"readbytes", "readchars", "readstring", "readint16", "readfloat32"}) {
        EXPECT_EQ(f->call(message).type, ATOM_NONE) << message;
        EXPECT_EQ(f->call(message, {long_atom(0)}).type, ATOM_NONE) << message;
        EXPECT_EQ(f->call(message, {long_atom(-3)}).type, ATOM_NONE) << message;
    }
    EXPECT_EQ(longs(take_array(f->call("readbytes", {long_atom(1'000'000'000'000)}))),
              (std::vector<t_atom_long>{'a', 'b', 'c'}));
    f->call("close");
    EXPECT_EQ(f->num("isopen"), 0);
    EXPECT_EQ(f->call("readbytes", {long_atom(1)}).type, ATOM_NONE);
    atom written = f->call("writebytes", {long_atom(1)});
    EXPECT_EQ(atom_getlong(&written), 0);
    // With no open file both numbers read as 0 instead of keeping their last values, which would
    // be 3 here.
    EXPECT_EQ(f->num("position"), 0);
    EXPECT_EQ(f->num("eof"), 0);
}

// --- Strings, characters and lines ---------------------------------------------------------------

TEST_F(FileObject, StringsStopAtTheFirstZeroAndCharactersAreOneCharacterSymbols) {
    write("zero", bytes({'a', 'b', 0, 'c', 'd'}));
    auto f = on("zero", "read");
    atom rv = f->call("readstring", {long_atom(10)});
    ASSERT_EQ(rv.type, ATOM_SYM);
    EXPECT_STREQ(atom_getsym(&rv)->name, "ab");
    object_attr_setlong(f->x, gensym("position"), 0);
    // Unlike readstring, readchars goes on past the zero byte and gives it as an empty symbol, so
    // four bytes make four atoms.
    EXPECT_EQ(names(take_array(f->call("readchars", {long_atom(4)}))), (std::vector<std::string>{"a", "b", "", "c"}));

    write("out", "");
    auto g = on("out", "write");
    atom written = g->call("writestring", {sym_atom("h\xc3\xa9llo")});
    EXPECT_EQ(atom_getlong(&written), 6);  // bytes, not characters, and no zero after them
    g->call("close");
    EXPECT_EQ(qor::test::read_file(path("out")), "h\xc3\xa9llo");
}

TEST_F(FileObject, LinesEndAtAnyBreakAndComeInPiecesOfTheMaximum) {
    struct line_case {
        std::string content;
        std::vector<atom> args;
        std::vector<std::string> lines;
    };
    // With a maximum of 2, "abcdef" comes in three pieces, and the break after "ef" is still
    // unread, so the next call returns an empty line. In the third row CR LF counts as one break
    // and the LF after it as another, which gives the empty line between "c" and "d".
    const std::vector<line_case> cases = {
        {"ab\r\ncd", {}, {"ab", "cd"}},
        {"abcdef\n", {long_atom(2)}, {"ab", "cd", "ef", ""}},
        {"a\rb\nc\r\n\nd", {}, {"a", "b", "c", "", "d"}},
        // The CR is the last byte read: its LF still belongs to the break.
        {"ab\r\ncd", {long_atom(3)}, {"ab", "cd"}},
    };
    int n = 0;
    for (const line_case &c : cases) {
        const std::string name = "lines" + std::to_string(n++);
        write(name, c.content);
        auto f = on(name, "read");
        std::vector<std::string> got;
        // The limit keeps the test from hanging if readline never reports the end. The longest
        // case has five lines, so ten calls leave room to notice extra ones.
        for (int i = 0; i < 10; ++i) {
            atom rv = f->call("readline", c.args);
            if (rv.type != ATOM_SYM) break;
            got.emplace_back(atom_getsym(&rv)->name);
        }
        EXPECT_EQ(got, c.lines) << name;
    }
    auto f = on("lines0", "read");
    EXPECT_EQ(f->call("readline", {long_atom(0)}).type, ATOM_NONE);
}

TEST_F(FileObject, WrittenLinesEndWithTheChosenBreak) {
    // "other" is not a known style and falls back to the native break, which these rows expect to
    // be a single LF.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"dos", "one\r\n"}, {"mac", "one\r"}, {"unix", "one\n"}, {"native", "one\n"}, {"other", "one\n"}};
    for (const auto &[style, written] : cases) {
        const std::string name = std::string("break-") + style;
        write(name, "");
        auto f = on(name, "write");
        f->set("linebreak", style);
        atom rv = f->call("writeline", {sym_atom("one")});
        EXPECT_EQ(atom_getlong(&rv), 3) << style;  // the break is not counted
        f->call("close");
        EXPECT_EQ(qor::test::read_file(path(name)), written) << style;
    }
}

TEST_F(FileObject, ReadTextGivesTheRestAsAStringObject) {
    write("text", "first\nsecond\n");
    auto f = on("text", "read");
    // This moves the position past "first" and its break, so that readtext is seen to start at the
    // current position and not at the top of the file.
    f->call("readline");
    atom rv = f->call("readtext");
    ASSERT_EQ(rv.type, ATOM_OBJ);
    auto *s = reinterpret_cast<t_string *>(rv.value.w_obj);
    EXPECT_STREQ(string_getptr(s), "second\n");
    object_free(s);
    f->call("close");
    atom none{};
    // Called directly because the return code matters here: with the file closed the method itself
    // fails with -1.
    EXPECT_EQ(object_method_typed(f->x, gensym("readtext"), 0, nullptr, &none), -1);
}

// --- Attributes and opening ----------------------------------------------------------------------

TEST_F(FileObject, AttributesTakeOnlyTheirChoices) {
    file_object f({});
    ASSERT_NE(f.x, nullptr);
    // An unknown choice resets the attribute to its default instead of keeping the old value:
    // "middle" comes after "big" and gives "native". The defaults are "native" for byteorder and
    // linebreak, and "read" for access.
    const std::vector<std::tuple<const char *, const char *, const char *>> cases = {
        {"byteorder", "big", "big"},    {"byteorder", "middle", "native"}, {"byteorder", "little", "little"},
        {"access", "append", "read"},   {"access", "readwrite", "readwrite"}, {"access", "write", "write"},
        {"linebreak", "dos", "dos"},    {"linebreak", "amiga", "native"},
    };
    for (const auto &[attr, value, result] : cases) {
        f.set(attr, value);
        EXPECT_STREQ(f.sym(attr)->name, result) << attr << " " << value;
    }
    // A number is no choice either. The access was "write" after the table, so "read" shows that
    // it was reset.
    object_attr_setlong(f.x, gensym("access"), 3);
    EXPECT_STREQ(f.sym("access")->name, "read");
}

TEST_F(FileObject, OpeningByNameFindsCreatesOrFails) {
    // Read access: a missing file is not made.
    file_object reader({sym_atom("obfile-missing-file.bin"), sym_atom("read")});
    EXPECT_EQ(reader.num("isopen"), 0);
    EXPECT_FALSE(std::filesystem::exists(path("obfile-missing-file.bin")));

    // Write access: made in the default folder.
    file_object writer({sym_atom("obfile-new-file.bin"), sym_atom("write")});
    EXPECT_EQ(writer.num("isopen"), 1);
    EXPECT_TRUE(std::filesystem::exists(path("obfile-new-file.bin")));
    char folder[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(folder_, nullptr, folder), 0);
    EXPECT_STREQ(writer.sym("foldername")->name, folder);

    // An access that is neither read nor write is kept and acts as readwrite.
    write("both", "xyz");
    file_object both({sym_atom("both"), sym_atom("append")});
    // The creation line keeps the unknown word, whereas setting the attribute later turns "append"
    // into "read".
    EXPECT_STREQ(both.sym("access")->name, "append");
    EXPECT_EQ(longs(take_array(both.call("readbytes", {long_atom(1)}))), (std::vector<t_atom_long>{'x'}));
    // The read left the position at 1, so 'Y' replaces the second byte. The result "xYz" also
    // shows that opening an existing file for writing doesn't empty it.
    atom written = both.call("writebytes", {long_atom('Y')});
    EXPECT_EQ(atom_getlong(&written), 1);
    both.call("close");
    EXPECT_EQ(qor::test::read_file(path("both")), "xYz");

    // A type list on the creation line is kept and names the file type.
    write("typed.txt", "t");
    file_object typed({sym_atom("typed"), sym_atom("read"), sym_atom(".txt"), sym_atom("TEXT")});
    EXPECT_EQ(typed.num("isopen"), 1);
    // "typed" has no suffix and no such file exists; the ".txt" of the type list completes the
    // name.
    EXPECT_STREQ(typed.sym("filename")->name, "typed.txt");
    EXPECT_STREQ(typed.sym("filetype")->name, ".txt");
    long ac = 0;
    atom *av = nullptr;
    // With a null pointer and a zero count the call allocates the atoms itself, so the test has to
    // free them below.
    ASSERT_EQ(object_attr_getvalueof(typed.x, gensym("typelist"), &ac, &av), 0);
    EXPECT_EQ(names(std::vector<atom>(av, av + ac)), (std::vector<std::string>{".txt", "TEXT"}));
    sysmem_freeptr(av);
}

TEST_F(FileObject, PositionAndEndOfFileMoveAndResizeTheOpenFile) {
    write("sized", "abcdef");
    auto f = on("sized");
    EXPECT_EQ(f->num("eof"), 6);
    object_attr_setlong(f->x, gensym("position"), 4);
    // Five characters are asked for at position 4 of a six-byte file, and the two that remain come
    // back.
    EXPECT_EQ(names(take_array(f->call("readchars", {long_atom(5)}))), (std::vector<std::string>{"e", "f"}));
    // Setting eof cuts the file on disk too: of six bytes the first three remain, as the check
    // after closing shows.
    object_attr_setlong(f->x, gensym("eof"), 3);
    EXPECT_EQ(f->num("eof"), 3);
    object_attr_setlong(f->x, gensym("eof"), -1);  // refused
    EXPECT_EQ(f->num("eof"), 3);
    f->call("close");
    EXPECT_EQ(qor::test::read_file(path("sized")), "abc");
}

// --- Collectives ---------------------------------------------------------------------------------

// One collective loaded as volume 3 holding "inside.txt".
class one_collective final : public interface_xpcoll {
public:
    short xpcoll_filesearch(const char *filename, t_path, t_path *outpath, t_fourcc *type, const t_fourcc *, short,
                            char *) override {
        if (std::strcmp(filename, "inside.txt") != 0) return -1;
        *outpath = 3;
        *type = 0x54455854;  // 'TEXT'
        return 0;
    }
    // The collective passes its own address as the object for volume 3. The pointer serves as a
    // mere token: the methods here that receive one ignore it.
    object *xpcoll_fromvolid(t_path vol) override { return vol == 3 ? reinterpret_cast<object *>(this) : nullptr; }
    t_path xpcoll_getpath(object *) override { return 0; }
    t_path xpcoll_getvol(object *) override { return 3; }
    t_path xpcoll_gettemppath_forinstance(object *) override { return 0; }
    short xpcoll_gettype(const char *, t_path, const t_fourcc *, short, t_fourcc *) override { return -1; }
    long xpcoll_openfile(const char *name, t_path vol, t_filehandle *fh, short permission) override {
        // The permission is noted before the name is checked, so refused attempts are listed as
        // well.
        permissions.push_back(permission);
        if (vol != 3 || std::strcmp(name, "inside.txt") != 0) return -1;
        // content has 8 bytes, so 7 are offered: the six letters of "packed" and one zero.
        // readstring stops at that zero even when asked for 20. The file is this member's memory,
        // so the collective has to outlive the file object.
        return sysfile_openptrsize(content, sizeof content - 1, 0, fh);
    }
    short xpcoll_sourcetype(const char *, t_path) override { return 0; }
    short xpcoll_voltoname(t_path, char *name) override {
        std::strcpy(name, "");
        return -1;
    }
    long xpcoll_extload(const char *, symbol *, t_path) override { return -1; }
    void *xpcoll_getnamedentry(object *, symbol *) override { return nullptr; }

    char content[8] = "packed";
    std::vector<short> permissions;
};

TEST_F(FileObject, AFileInsideACollectiveOpensReadOnly) {
    one_collective collective;
    set_xpcoll_interface(&collective);
    {
        file_object f({sym_atom("inside.txt"), sym_atom("readwrite")});
        EXPECT_EQ(f.num("isopen"), 1);
        EXPECT_STREQ(f.sym("access")->name, "read");
        // The list holds one entry, so the file was opened once, with permission 1; readwrite
        // wasn't tried on the collective first.
        EXPECT_EQ(collective.permissions, (std::vector<short>{1}));
        atom rv = f.call("readstring", {long_atom(20)});
        EXPECT_STREQ(atom_getsym(&rv)->name, "packed");
        atom written = f.call("writebytes", {long_atom(1)});
        EXPECT_EQ(atom_getlong(&written), 0);
    }
    // The block above has already freed the file object, and the interface is registered again
    // before the local collective goes out of scope.
    register_qorcore_interface();
}

// --- Dialogs -------------------------------------------------------------------------------------

// File dialogs that choose the given name in the given folder, or cancel.
class choosing_dialogs final : public interface_dialog {
public:
    short open_dialog(char *filename, t_path *path, t_fourcc *type, const t_fourcc *, short numtypes) override {
        asked.push_back("open " + std::to_string(numtypes));
        return choose(filename, path, type);
    }
    void *saveas_promptset(const char *) override { return nullptr; }
    void saveas_autoextension(bool) override {}
    void saveas_setselectedtype(t_fourcc) override {}
    short saveasdialog_extended(char *, t_path *, t_fourcc *, const t_fourcc *, short) override { return -1; }
    short saveasdialog_extended_filetypelist(char *filename, t_path *path, t_filetype *type,
                                             t_filetypelist *) override {
        // The proposed name and type are noted first, because choose writes the chosen name into
        // the same buffer.
        asked.push_back(std::string("save ") + filename + " " + filetype_getsym(type)->name);
        t_fourcc code = 0;
        const short result = choose(filename, path, &code);
        if (result == 0) filetype_setsym(type, gensym(".bin"));
        return result;
    }
    short getfolder(t_path *) override { return -1; }
    void dialog_setkey(t_fourcc) override {}

    short choose(char *filename, t_path *path, t_fourcc *type) {
        // A cancelled dialog returns 1 and leaves the name, folder and type as they were.
        if (name.empty()) return 1;
        std::strcpy(filename, name.c_str());
        *path = folder;
        *type = 0;
        return 0;
    }

    std::string name;  // empty: cancel
    t_path folder = 0;
    std::vector<std::string> asked;
};

TEST_F(FileObject, DialogsOpenWhatWasChosenAndCancellingForgetsTheFile) {
    choosing_dialogs dialogs;
    set_dialog_interface(&dialogs);
    write("picked.bin", "p");
    dialogs.folder = folder_;
    {
        file_object f({sym_atom(""), sym_atom("write"), sym_atom("TEXT"), sym_atom(".bin")});
        dialogs.name = "picked.bin";
        atom rv = f.call("opendialog", {sym_atom(root_.c_str())});
        ASSERT_EQ(rv.type, ATOM_SYM);
        EXPECT_STREQ(atom_getsym(&rv)->name, "picked.bin");
        EXPECT_EQ(f.num("isopen"), 1);
        EXPECT_STREQ(f.sym("access")->name, "readwrite");  // a chosen file is read too
        EXPECT_EQ(longs(take_array(f.call("readbytes", {long_atom(1)}))), (std::vector<t_atom_long>{'p'}));

        // The access was "readwrite" from the open dialog, so it is set to "read" first; otherwise
        // the check after saving would pass without any change.
        f.set("access", "read");
        dialogs.name = "made.bin";
        rv = f.call("savedialog", {sym_atom(root_.c_str()), sym_atom("proposed.bin")});
        EXPECT_STREQ(atom_getsym(&rv)->name, "made.bin");
        EXPECT_STREQ(f.sym("access")->name, "readwrite");  // a saved file is written
        EXPECT_EQ(f.num("isopen"), 1);
        EXPECT_STREQ(f.sym("filetype")->name, ".bin");
        EXPECT_TRUE(std::filesystem::exists(path("made.bin")));

        dialogs.name.clear();
        rv = f.call("opendialog");
        EXPECT_EQ(rv.type, ATOM_OBJ);
        // Cancelling is reported as an object atom with a null pointer, which a caller can tell
        // from a chosen name, since that comes as a symbol.
        EXPECT_EQ(rv.value.w_obj, nullptr);
        EXPECT_EQ(f.num("isopen"), 0);
        EXPECT_STREQ(f.sym("filename")->name, "");
        EXPECT_STREQ(f.sym("filetype")->name, "");
    }
    // The open dialog offers the list's codes; the save dialog proposes the name and "????".
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"open 1", "save proposed.bin ????", "open 1"}));
    register_qorcore_interface();
}

}  // namespace
