// The program's own fonts: a font file in the support folder's "fonts"
// folder (here in a folder inside it), or in a "fonts" folder of the user's
// search path, is registered at start-up, so that a box whose "fontname"
// names its family draws in that very face, the font list offers it and
// fontconfig matches the family to that file. The fonts are an installed one
// whose family is renamed in the file, so that no font of the system answers
// to it. The start-up runs, as the editor, in a copy of this program that
// lies beside a support folder of its own.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_jfont.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kChildMarker = "QOR_FONT_FOLDERS_CHILD";
constexpr const char *kSource = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char *kSourceFamily = "DejaVu Sans Mono";
// As long as the family they replace, so that the file's layout stays as it is.
constexpr const char *kFamily = "Qortestfont Mono";        // in the support folder
constexpr const char *kSearchFamily = "Qorsearchpt Mono";  // on the search path

unsigned read16(const std::string &b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
unsigned long read32(const std::string &b, std::size_t at) {
    return static_cast<unsigned long>(read16(b, at)) << 16 | read16(b, at + 2);
}

// Replaces every occurrence of from by to (as long) in the bytes, also in
// the two-byte big-endian form the name table keeps for Unicode names.
int replace_all(std::string &bytes, std::size_t begin, std::size_t end, const std::string &from, const std::string &to) {
    int n = 0;
    std::string wide_from, wide_to;
    for (std::size_t i = 0; i < from.size(); ++i) {
        wide_from += '\0', wide_from += from[i];
        wide_to += '\0', wide_to += to[i];
    }
    for (const auto &[f, t] : {std::pair{from, to}, std::pair{wide_from, wide_to}})
        for (std::size_t at = bytes.find(f, begin); at != std::string::npos && at + f.size() <= end;
             at = bytes.find(f, at + 1))
            bytes.replace(at, f.size(), t), ++n;
    return n;
}

// The TrueType file with its family renamed in its name table; empty when it
// cannot be read or holds no such table.
std::string renamed_font(const std::string &file, const char *family) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12) return {};
    const unsigned tables = read16(bytes, 4);
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (bytes.compare(record, 4, "name") != 0) continue;
        const std::size_t offset = read32(bytes, record + 8), length = read32(bytes, record + 12);
        if (offset + length > bytes.size()) return {};
        return replace_all(bytes, offset, offset + length, kSourceFamily, family) > 0 ? bytes : std::string();
    }
    return {};
}

symbol *S(const char *s) { return gensym(s); }

double width_of(t_jfont *font, const char *text) {
    double w = 0, h = 0;
    jfont_text_measure(font, text, &w, &h);
    return w;
}

TEST(FontFolders, FontsOfTheFontsFoldersAreUsableByNameAfterStartUp) {
    if (!fs::exists(kSource)) GTEST_SKIP() << kSource << " is not installed";
    const std::string font = renamed_font(kSource, kFamily), other = renamed_font(kSource, kSearchFamily);
    ASSERT_FALSE(font.empty());
    ASSERT_FALSE(other.empty());
    // Nothing on the system answers to the families yet.
    for (const char *name : {kFamily, kSearchFamily}) {
        symbol *family = nullptr, *style = nullptr;
        jfont_normalizefontname(S(name), &family, &style);
        ASSERT_NE(family, S(name));
    }

    const std::string root = qor::test::scratch_folder("font-folders");
    const std::string app = root + "/app", fonts = app + "/resources/fonts/more";
    fs::create_directories(fonts);
    std::ofstream(fonts + "/Qortestfont-Mono.ttf", std::ios::binary) << font;
    const std::string library = root + "/library/fonts";
    fs::create_directories(library);
    std::ofstream(library + "/Qorsearchpt-Mono.ttf", std::ios::binary) << other;
    const std::string settings = root + "/home/.local/share/Hollowmere/Qor 9/Settings";
    fs::create_directories(settings);
    std::ofstream(settings + "/qorsearchpaths.txt") << "qor setsearchpath 5 \"" << root << "/library\" library;\n";
    const std::string program = app + "/font_folders_test";
    fs::copy_file("/proc/self/exe", program);
    const auto r = qor::test::run_program(
        program, {"--gtest_filter=FontFoldersChild.*"},
        {"QOR_TEST_TARGET_FLAGS=1", "QOR_TEST_KEEP_HOME=1", "HOME=" + root + "/home", "XDG_DATA_HOME=" + root + "/home/.local/share",
         "DISPLAY=", std::string(kChildMarker) + "=" + root});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// The copy started beside its support folder: the fonts are registered.
TEST(FontFoldersChild, TheFontsAreKnownByTheirFamilies) {
    const char *root = std::getenv(kChildMarker);
    if (!root) GTEST_SKIP() << "runs only as a child of the font folder test";

    long count = 0;
    symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    for (const char *name : {kFamily, kSearchFamily}) {
        symbol *family = nullptr, *style = nullptr;
        jfont_normalizefontname(S(name), &family, &style);
        EXPECT_EQ(family, S(name));
        EXPECT_EQ(jfont_isfixedwidth(name), 1) << name;
        // The list names a face by its family and style ("Book" here).
        bool listed = false;
        for (long i = 0; i < count; ++i) listed |= std::string(list[i]->name).starts_with(std::string(name) + " ");
        EXPECT_TRUE(listed) << name;
    }
    sysmem_freeptr(list);

    // A box that names the family draws in that face: a fixed-width one, in
    // which narrow and wide letters take the same room.
    object *patcher = qor::test::make_patcher();
    ASSERT_NE(patcher, nullptr);
    t_jbox *box = qor::test::make_box_from_json(
        patcher, "newobj",
        std::string("{\"qorclass\": \"newobj\", \"text\": \"metro 100\", \"fontname\": \"") + kFamily +
            "\", \"fontsize\": 12., \"patching_rect\": [10., 10., 80., 22.]}");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(jbox_get_fontname(box), S(kFamily));
    t_jfont *font = jbox_createfont(box);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(width_of(font, "iiii"), 0);
    EXPECT_DOUBLE_EQ(width_of(font, "iiii"), width_of(font, "WWWW"));
    t_jfont *proportional = jfont_create("DejaVu Sans", 0, 0, 12);
    EXPECT_LT(width_of(proportional, "iiii"), width_of(proportional, "WWWW"));
    jfont_destroy(proportional);
    jfont_destroy(font);
    object_free(patcher);

    // fontconfig finds the family in the file of the support folder.
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(kFamily));
    ASSERT_NE(pattern, nullptr);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    ASSERT_NE(match, nullptr);
    FcChar8 *matched = nullptr;
    ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &matched), FcResultMatch);
    EXPECT_EQ(fs::canonical(reinterpret_cast<const char *>(matched)),
              fs::canonical(std::string(root) + "/app/resources/fonts/more/Qortestfont-Mono.ttf"));
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

}  // namespace

// fontconfig keeps blocks of the configuration it parses for the life of the
// program (its code keeps no frame pointers, so they are excused by library).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
