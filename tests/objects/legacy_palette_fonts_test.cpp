// The legacy box palette (the receiver's "boxcolor" and "getboxcolor", the
// preference file "qorboxcolors.txt" and what it may carry), the fixed
// legacy palette, the legacy font numbers and the legacy text encodings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "quiet_core_table.h"

using namespace qor::test;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// The program's Settings folder, named after the program.
std::string settings_dir() {
    // XDG_DATA_HOME has to be set before the call: getenv returns null otherwise, and a
    // std::string cannot be built from null.
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/legacy_palette_fonts_test/Settings";
}
std::string palette_file() { return settings_dir() + "/qorboxcolors.txt"; }

// Empty lines are dropped, so an index into the result counts only lines with text. A file that
// cannot be opened gives an empty vector, which the size assertion in the caller then reports.
std::vector<std::string> file_lines(const std::string &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The receiver is whatever object the symbol "qor" is bound to. The arguments come by value
// because the typed call takes a pointer to mutable atoms.
void to_receiver(const char *selector, std::vector<atom> args) {
    object_method_typed(gensym("qor")->binding, gensym(selector), static_cast<long>(args.size()), args.data(),
                        nullptr);
}

// The output starts as 1, 2, 3, so a lookup that writes nothing can be told from one that writes
// black.
t_boxcolor16 entry(short index) {
    t_boxcolor16 c{1, 2, 3};
    box_getcolor(nullptr, index, &c);
    return c;
}

// The tests keep to their own entries: 3 is edited, 5 read from a file,
// the others stay built in.
TEST(BoxPalette, TheBuiltInEntriesAndTheExactReverseLookup) {
    console heard;
    // The scope keeps a pointer to the console, so the console is declared first and destroyed
    // last.
    core_table_scope scope(&heard);
    const t_boxcolor16 first = entry(0), second = entry(1), last = entry(15);
    EXPECT_TRUE(first.red == 0xaaaa && first.green == 0xaaaa && first.blue == 0xaaaa);
    EXPECT_TRUE(second.red == 0xcccc && second.green == 0x9c28 && second.blue == 0x6147);
    EXPECT_TRUE(last.red == 0xffff && last.green == 0x8a3c && last.blue == 0xd709);
    // The count covers the three entry() calls above. It is checked before the loop below, whose
    // calls would raise it.
    EXPECT_EQ(heard.count("box_getcolor: we need a simple way to do this."), 3) << "every call says so";

    EXPECT_EQ(boxcolor_rgb2index(&second), 1);
    // Blue is one step above the 0x6147 of entry 1, the smallest possible miss.
    const t_boxcolor16 near{0xcccc, 0x9c28, 0x6148};
    EXPECT_EQ(boxcolor_rgb2index(&near), -1) << "no nearest match";

    // Indices outside the tables leave the output alone.
    for (short index : {-1, 16, 32767}) {
        const t_boxcolor16 c = entry(index);
        EXPECT_TRUE(c.red == 1 && c.green == 2 && c.blue == 3) << index;
    }
    t_boxcolor16 legacy{1, 2, 3};
    palette_getcolor(nullptr, 0, &legacy);
    EXPECT_TRUE(legacy.red == 0xffff && legacy.blue == 0xffff);
    palette_getcolor(nullptr, 2, &legacy);
    EXPECT_TRUE(legacy.red == 0xce00 && legacy.green == 0x9c00 && legacy.blue == 0x6300);
    legacy = {1, 2, 3};
    // The colour is not reset between the calls, so a write by any of the three would still show
    // in the single check after them.
    for (short index : {-5, 6, 255}) palette_getcolor(nullptr, index, &legacy);
    EXPECT_TRUE(legacy.red == 1 && legacy.green == 2 && legacy.blue == 3);
}

TEST(BoxPalette, AnEditIsSavedAndReachesColoursByIndex) {
    console quiet;
    core_table_scope scope(&quiet);
    to_receiver("boxcolor", {L(3), L(255), L(0), L(0), L(1)});
    const t_boxcolor16 red = entry(3);
    // A byte becomes the high byte of a 16-bit component and the low byte stays zero: 255 * 256 =
    // 0xff00, not 0xffff. That is why the lookup of full red below finds nothing.
    EXPECT_TRUE(red.red == 0xff00 && red.green == 0 && red.blue == 0);
    const t_boxcolor16 exact{0xff00, 0, 0}, full{0xffff, 0, 0};
    EXPECT_EQ(boxcolor_rgb2index(&exact), 3);
    EXPECT_EQ(boxcolor_rgb2index(&full), -1);

    const std::vector<std::string> lines = file_lines(palette_file());
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "qor boxcolor 0 170 170 170 0;");
    EXPECT_EQ(lines[1], "qor boxcolor 1 204 156 97 0;");
    EXPECT_EQ(lines[3], "qor boxcolor 3 255 0 0 0;");

    // Cords and boxes coloured by index (one above the entry) follow.
    t_jrgba c{};
    // Index 4 means entry 3. Red must come out as exactly 1.0, whereas 0xff00 / 65535 would be
    // about 0.996. The reverse lookup returns the entry's own number, 3, without the added one.
    set_jrgba_from_boxcolor_index(4, &c);
    EXPECT_TRUE(c.red == 1.0 && c.green == 0.0 && c.blue == 0.0);
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&c), 3);
    // Components that are no numbers, infinite or so large that their 16-bit
    // value wraps are in no entry (they once came out as 0 and matched 3).
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Times 65535 this is 2 to the 32nd, whose low 16 bits are all zero, so a plain truncation
    // would turn it into a valid 0.
    const double wraps = 4294967296.0 / 65535.0;
    // Red is 1.0 in the first three colours, as in entry 3, so only the odd green and blue can
    // keep them from matching it.
    for (const t_jrgba &odd : {t_jrgba{1.0, nan, nan, 1.0}, t_jrgba{1.0, inf, -inf, 1.0},
                               t_jrgba{1.0, wraps, wraps, 1.0}, t_jrgba{-1e300, 0.0, 0.0, 1.0}})
        EXPECT_EQ(get_boxcolor_index_from_jrgba(const_cast<t_jrgba *>(&odd)), -1)
            << odd.red << " " << odd.green << " " << odd.blue;
    set_jrgba_from_boxcolor_index(1, &c);
    EXPECT_TRUE(c.red == 1.0 && c.green == 1.0 && c.blue == 1.0) << "the first entry shows white there";

    // Entries 0 and 16, and components outside bytes, change nothing.
    to_receiver("boxcolor", {L(0), L(1), L(2), L(3), L(0)});
    to_receiver("boxcolor", {L(16), L(1), L(2), L(3), L(0)});
    to_receiver("boxcolor", {L(3), L(256), L(0), L(0), L(0)});
    // Red 0 is valid by itself. Red still being 0xff00 afterwards shows that one bad component
    // rejects the whole message.
    to_receiver("boxcolor", {L(3), L(0), L(-1), L(0), L(0)});
    EXPECT_EQ(entry(0).red, 0xaaaa);
    EXPECT_EQ(entry(3).red, 0xff00);
    EXPECT_EQ(entry(3).green, 0);
}

TEST(BoxPalette, GetBoxColorSendsTheHighBytes) {
    std::vector<std::string> log;
    auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
    r->log = &log;
    r->tag = nullptr;
    symbol *name = gensym("h73_boxcolor_listener");
    // The receiver is given only a name, and the symbol's binding leads it to the listener.
    name->binding = &r->ob;
    to_receiver("getboxcolor", {L(1), S("h73_boxcolor_listener")});
    // Two indices outside the table and then a name bound to nothing: none may add to the log,
    // which ends with the one list from entry 1.
    to_receiver("getboxcolor", {L(16), S("h73_boxcolor_listener")});
    to_receiver("getboxcolor", {L(-1), S("h73_boxcolor_listener")});
    to_receiver("getboxcolor", {L(2), S("h73_nobody")});
    // The binding is cleared before the object is freed, so the symbol is not left pointing at
    // freed memory.
    name->binding = nullptr;
    freeobject(&r->ob);
    EXPECT_THAT(log, ElementsAre("list|204|156|97"));
}

// The file is outside input: only "boxcolor" lines to the receiver run.
TEST(BoxPalette, ThePreferenceFileCarriesOnlyPaletteLines) {
    fs::create_directories(settings_dir());
    {
        // The inner block closes the stream, which flushes the lines to disk before they are read.
        // Opening it also truncates a palette saved by an earlier test.
        std::ofstream out(palette_file());
        // Only the first line is acceptable. The others fail in turn by message, by entry 0, by a
        // component of 300 and by receiver.
        out << "qor boxcolor 5 10 20 30 0;\n"
               "qor quit;\n"
               "qor boxcolor 0 1 1 1 0;\n"
               "qor boxcolor 6 300 0 0 0;\n"
               "h73_other boxcolor 7 1 2 3 0;\n";
    }
    console heard;
    core_table_scope scope(&heard);
    textpreferences_read("qorboxcolors.txt", 0, 0);
    const t_boxcolor16 five = entry(5);
    EXPECT_TRUE(five.red == 10 * 256 && five.green == 20 * 256 && five.blue == 30 * 256);
    EXPECT_EQ(entry(0).red, 0xaaaa);
    EXPECT_EQ(entry(6).red, 0x28f5) << "components outside bytes change nothing";
    EXPECT_TRUE(heard.heard("qor quit")) << "refused with an error";
    EXPECT_TRUE(heard.heard("h73_other boxcolor"));
    // Removed so that these lines are not read again by a later run.
    fs::remove(palette_file());
}

// --- Fonts ----------------------------------------------------------------------------

TEST(LegacyFonts, NumbersAndNames) {
    struct row {
        const char *name;
        long number;
    };
    // Case does not matter in the lookup, and an unknown or empty name gives -1.
    for (const row &r : {row{"ARIAL", 139}, row{"times new roman", 140}, row{"Courier New", 141},
                         row{"Arial Black", 12077}, row{"Modern No. 20", 251}, row{"Wingdings", 24},
                         row{"no such font", -1}, row{"", -1}})
        EXPECT_EQ(fontinfo_getnumber(r.name), r.number) << r.name;
    EXPECT_EQ(fontinfo_getnumber(nullptr), -1);
    EXPECT_STREQ(fontinfo_getname(3)->name, "Geneva");
    EXPECT_STREQ(fontinfo_getname(100)->name, "Arial");
    // Numbers and names are not inverses: 148 gives "Arial Black", but that name gives 12077.
    EXPECT_STREQ(fontinfo_getname(148)->name, "Arial Black");
    EXPECT_STREQ(fontinfo_getname(315)->name, "WST_Span");
    EXPECT_STREQ(fontinfo_getname(316)->name, "Arial") << "no name, no platform font: Arial";
    EXPECT_STREQ(fontinfo_getname(-7)->name, "Arial");
    EXPECT_EQ(fontinfo_getencoding(), 0);
    EXPECT_EQ(fontinfo_prefcheckencoding(), 1);
}

TEST(LegacyFonts, ImportedSizesFollowTheScale) {
    EXPECT_EQ(fontinfo_getsize(12), 12.0);
    to_receiver("importfontscale", {F(1.5)});
    EXPECT_EQ(fontinfo_getsize(12), 18.0);
    // The scale outlasts the message, so it is set back to 1.0 for whatever runs next.
    to_receiver("importfontscale", {F(1.0)});
    EXPECT_EQ(fontinfo_getsize(12), 12.0);
}

TEST(LegacyFonts, TextInLegacyEncodings) {
    char *out = nullptr;
    // The array has no terminating zero, so the length 4 is passed along. Byte 0x8E is "é" in Mac
    // Roman and becomes two bytes in UTF-8.
    const char roman[] = {'c', 'a', 'f', static_cast<char>(0x8E)};
    EXPECT_EQ(fontinfo_convert(nullptr, roman, 4, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "caf\xC3\xA9");
    // The converted text belongs to the caller, who frees it.
    sysmem_freeptr(out);

    console heard;
    core_table_scope scope(&heard);
    // A non-null start value makes the null check below prove that the failing call cleared the
    // pointer itself.
    out = reinterpret_cast<char *>(1);
    EXPECT_NE(fontinfo_convert(nullptr, roman, 4, 9999, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(heard.heard("error -8738 converting text"));

    // Text decoded as Mac Roman that was Windows Latin 1: "é" is 0xE9 there,
    // which Mac Roman shows as "È"; read again it is "é".
    t_handle h = sysmem_newhandle(0);
    const std::string misread = "caf\xC3\x88";
    // Three letters, two bytes for "È" and the terminator make 6. The handle is dereferenced only
    // after resizing, which may move its block.
    sysmem_resizehandle(h, static_cast<long>(misread.size() + 1));
    std::memcpy(*h, misread.c_str(), misread.size() + 1);
    // The bytes C3 88 go back to the single byte 0xE9, which is then read as Windows Latin 1 and
    // written as C3 A9.
    EXPECT_EQ(fontinfo_reconverthandle(nullptr, h, 0x500), 0);
    EXPECT_STREQ(*h, "caf\xC3\xA9");
    EXPECT_NE(fontinfo_reconverthandle(nullptr, h, 9999), 0);
    EXPECT_STREQ(*h, "caf\xC3\xA9") << "left as it was";
    sysmem_freehandle(h);
}

}  // namespace
