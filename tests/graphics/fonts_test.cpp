// Fonts and text: styles and sizes, metrics against the face's own numbers,
// substitution of families that are not installed, the font list and the
// fixed-width query, layouts (cut, ellipsised, centred, wrapped), wrapped
// measures, ellipsis into a buffer, and text shown along a baseline.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpaths.h"
#include "test_support.h"

namespace {

struct font_holder {
    t_jfont *f;
    explicit font_holder(t_jfont *font) : f(font) {}
    ~font_holder() { jfont_destroy(f); }
};

struct layout_holder {
    t_jtextlayout *l = jtextlayout_create();
    ~layout_holder() { jtextlayout_destroy(l); }
};

// Whether a face of the family is in the font list.
bool listed(const std::string &family) {
    long count = 0;
    symbol **list = nullptr;
    if (jfont_getfontlist(&count, &list) != 0) return false;
    bool found = false;
    for (long i = 0; i < count; i++) found |= std::string(list[i]->name).rfind(family, 0) == 0;
    sysmem_freeptr(list);
    return found;
}

// Whether the text is whole UTF-8 sequences.
bool whole_utf8(const char *text) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p;) {
        const int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
        if (n == 0) return false;
        for (int i = 1; i < n; i++)
            if ((p[i] >> 6) != 2) return false;
        p += n;
    }
    return true;
}

TEST(Fonts, SlantWeightSizeAndUnderlineReadBack) {
    font_holder italic(jfont_create("DejaVu Sans", 2, 0, 12));
    EXPECT_EQ(jfont_get_slant(italic.f), 1);
    EXPECT_EQ(jfont_get_weight(italic.f), 0);
    EXPECT_NEAR(jfont_get_font_size(italic.f), 12, 1e-4);
    jfont_set_slant(italic.f, 2);  // only 1 makes italic here
    EXPECT_EQ(jfont_get_slant(italic.f), 0);
    jfont_set_weight(italic.f, 1);
    EXPECT_EQ(jfont_get_weight(italic.f), 1);
    jfont_set_underline(italic.f, 0x100);  // the low byte decides
    EXPECT_EQ(jfont_get_underline(italic.f), 0);
    jfont_set_underline(italic.f, 1);
    EXPECT_EQ(jfont_get_underline(italic.f), 1);
    jfont_set_font_size(italic.f, 20);
    EXPECT_NEAR(jfont_get_font_size(italic.f), 20, 1e-4);

    EXPECT_EQ(jfont_get_font_size(nullptr), 0);
    EXPECT_EQ(jfont_get_family(nullptr), gensym(""));
    EXPECT_EQ(jfont_reference(italic.f), italic.f);
    jfont_destroy(italic.f);  // back to one reference
    jfont_destroy(nullptr);
}

TEST(Fonts, MetricsFollowTheFacesOwnNumbers) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    t_jfont_metrics m{};
    jfont_extents(f.f, &m);
    EXPECT_NEAR(m.height, m.ascent + m.descent, 1e-4);
    EXPECT_EQ(m.maxxadvance, 0);
    // DejaVu Sans: ascender 1901 units, each digit advances 1303 units.
    double w = 0, h = 0;
    jfont_text_measure(f.f, "0123456789", &w, &h);
    const double expected = 12.0 * (10 * 1303) / 1901;
    EXPECT_NEAR(w, expected, expected * 0.005);
    EXPECT_NEAR(h, m.height, 1e-4);
    EXPECT_GT(jfont_get_heighttocharheightratio(f.f), 1.0);
}

TEST(Fonts, AFamilyThatIsNotInstalledGetsAnInstalledSubstituteAndKeepsItsName) {
    font_holder arial(jfont_create("Arial", 0, 0, 12));
    EXPECT_EQ(jfont_get_family(arial.f), gensym("Arial"));
    double w = 0, h = 0;
    jfont_text_measure(arial.f, "Hello", &w, &h);
    EXPECT_GT(w, 10);  // glyphs of a real face, at the font's size
    EXPECT_LT(w, 60);
    // Its substitute with the same metrics, where installed, measures alike.
    if (listed("Liberation Sans")) {
        font_holder liberation(jfont_create("Liberation Sans", 0, 0, 12));
        double lw = 0, lh = 0;
        jfont_text_measure(liberation.f, "Hello", &lw, &lh);
        EXPECT_NEAR(w, lw, 1e-3);
        EXPECT_NEAR(h, lh, 1e-3);
    }
    symbol *family = nullptr, *style = nullptr;
    jfont_normalizefontname(gensym("Arial"), &family, &style);
    ASSERT_NE(family, nullptr);
    EXPECT_STRNE(family->name, "");
    EXPECT_TRUE(listed(family->name)) << family->name;
}

TEST(Fonts, TheFontListNamesStylesButNotRegular) {
    long count = 0;
    symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    bool book = false, bold = false, regular = false;
    for (long i = 0; i < count; i++) {
        const std::string name = list[i]->name;
        book |= name == "DejaVu Sans Book";
        bold |= name == "DejaVu Sans Bold";
        regular |= name.size() >= 8 && name.compare(name.size() - 8, 8, " Regular") == 0;
    }
    sysmem_freeptr(list);
    EXPECT_TRUE(book);
    EXPECT_TRUE(bold);
    EXPECT_FALSE(regular);
    EXPECT_EQ(jfont_getfontlist(nullptr, &list), -1);
}

// The toolkit lists the faces of the font folders from fontconfig's cache
// and opens a font file only when one of its faces is used. A fresh process
// of this program that lists its fonts that way must see what one sees that
// opens every font file to list it: the same families and styles, the same
// default faces, and the same faces picked for every installed family (in
// another case too), families that are substituted and a name found nowhere.
// The second process reads a mirror of the font folder made of links, whose
// paths fontconfig does not know, so that every file there is opened. Each
// makes the list before its first text in one run and after it in another.
constexpr const char *kFontProbe = "QOR_FONT_PROBE";
constexpr const char *kFontFolder = "/usr/share/fonts";

TEST(FontProbe, Measure) {
    const char *mode = std::getenv(kFontProbe);
    if (!mode) GTEST_SKIP();
    std::vector<std::string> names;
    std::ifstream in(std::getenv("QOR_FONT_PROBE_NAMES"));
    for (std::string line; std::getline(in, line);) names.push_back(line);
    std::vector<std::string> families;
    const auto read_list = [&families] {
        long count = 0;
        symbol **list = nullptr;
        ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
        for (long i = 0; i < count; i++) families.push_back(list[i]->name);
        sysmem_freeptr(list);
    };
    const bool list_first = std::string(mode) == "list first";
    if (list_first) {
        // The font files opened while the list is made, as the folders'
        // watches see them.
        const int watch = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        namespace fs = std::filesystem;
        inotify_add_watch(watch, kFontFolder, IN_OPEN);
        for (const fs::directory_entry &e :
             fs::recursive_directory_iterator(kFontFolder, fs::directory_options::follow_directory_symlink))
            if (e.is_directory()) inotify_add_watch(watch, e.path().c_str(), IN_OPEN);
        read_list();
        std::set<std::string> opened;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0 && !(event->mask & IN_ISDIR)) opened.insert(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        close(watch);
        std::printf("opened while listing: %zu\n", opened.size());
    }
    for (const std::string &name : names)
        for (long weight : {0L, 1L}) {
            font_holder f(jfont_create(name.c_str(), 0, weight, 13));
            double w = 0, h = 0;
            jfont_text_measure(f.f, "Hamburgefonstiv AVWa 0123", &w, &h);
            t_jfont_metrics m{};
            jfont_extents(f.f, &m);
            std::printf("probe: %s/%ld %.4f %.4f %.4f %.4f\n", name.c_str(), weight, w, h, m.ascent, m.maxxadvance);
        }
    if (!list_first) read_list();
    for (const std::string &family : families) std::printf("probe: listed %s\n", family.c_str());
    char sans[256];
    jfont_copy_juce_platform_fontname(nullptr, 0);
    jfont_copy_juce_platform_fontname(sans, sizeof sans);
    std::printf("probe: defaults %s, %s\n", sans, jfont_get_default_fixedwidth_name());
}

TEST(Fonts, TheFontListFromFontconfigsCacheIsTheOneMadeByOpeningEveryFontFile) {
    if (std::getenv(kFontProbe)) GTEST_SKIP();
    namespace fs = std::filesystem;
    const std::string scratch = qor::test::scratch_folder("font_probe");
    const std::string names = scratch + "/names.txt";
    // The mirror keeps the folder's own path below it, so that faces alike
    // in all but their file are ordered as in the folder.
    const fs::path mirror = fs::path(scratch) / "mirror";
    const fs::path mirrored = mirror / fs::path(kFontFolder).relative_path();
    fs::remove_all(mirror);
    long files = 0;
    for (const fs::directory_entry &e :
         fs::recursive_directory_iterator(kFontFolder, fs::directory_options::follow_directory_symlink)) {
        if (e.is_directory()) continue;
        const fs::path link = mirrored / fs::relative(e.path(), kFontFolder);
        fs::create_directories(link.parent_path());
        fs::create_symlink(e.path(), link);
        ++files;
    }
    ASSERT_GT(files, 0);

    std::set<std::string> table = {"", "Arial", "Times New Roman", "Courier New", "Helvetica", "Sans",
                                   "Serif", "Monospace", "No Such Family Anywhere"};
    long count = 0;
    symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    for (long i = 0; i < count; i++) {
        symbol *family = nullptr;
        jfont_normalizefontname(list[i], &family, nullptr);
        if (!family) continue;
        std::string name = family->name;
        table.insert(name);
        for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        table.insert(name);
    }
    sysmem_freeptr(list);
    {
        std::ofstream out(names);
        for (const std::string &name : table) out << name << "\n";
    }
    const auto probe = [&names](const char *mode, const std::string &folder) {
        const auto r = qor::test::run_program(
            "/proc/self/exe", {"--gtest_filter=FontProbe.*"},
            {std::string(kFontProbe) + "=" + mode, "QOR_FONT_PROBE_NAMES=" + names, "JUCE_FONT_PATH=" + folder}, 120);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("probe: ", 0) == 0 || line.rfind("opened ", 0) == 0) lines.push_back(line);
        return lines;
    };
    // The list from the cache opens no font file; from the mirror, every
    // file of the folder is opened.
    std::vector<std::string> from_files = probe("list first", mirrored.string());
    // The folders' watches see every process that opens a font file, other
    // tests running beside this one among them: a list that opened files
    // itself opens them in every run, another's open comes now and then.
    std::vector<std::string> from_cache;
    for (int attempt = 0; attempt < 3; ++attempt) {
        from_cache = probe("list first", kFontFolder);
        if (from_cache.empty() || from_cache.front() == "opened while listing: 0") break;
    }
    ASSERT_FALSE(from_files.empty());
    ASSERT_FALSE(from_cache.empty());
    EXPECT_EQ(from_cache.front(), "opened while listing: 0");
    EXPECT_GT(std::atol(from_files.front().substr(from_files.front().rfind(' ')).c_str()), 10) << from_files.front();
    from_files.erase(from_files.begin());
    from_cache.erase(from_cache.begin());
    EXPECT_GT(from_files.size(), 2 * table.size());
    EXPECT_EQ(from_cache, from_files);
    EXPECT_EQ(probe("text first", kFontFolder), from_files);
    EXPECT_EQ(probe("text first", mirrored.string()), from_files);
}

// Names of the font list's kind, a family and one of its styles, split into
// the two (the longest family wins: "DejaVu Sans Mono", not "DejaVu Sans").
TEST(Fonts, AFamilyFollowedByOneOfItsStylesIsSplit) {
    struct row {
        const char *name, *family, *style;
        long fixed;
    } const rows[] = {
        {"DejaVu Serif Bold", "DejaVu Serif", "Bold", 0},
        {"DejaVu Sans Mono Bold", "DejaVu Sans Mono", "Bold", 1},
        {"DejaVu Sans Mono Oblique", "DejaVu Sans Mono", "Oblique", 1},
        {"DejaVu Sans bold", "DejaVu Sans", "Bold", 0},
        {"DejaVu Sans", "DejaVu Sans", nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        symbol *family = nullptr, *style = nullptr;
        jfont_normalizefontname(gensym(r.name), &family, &style);
        ASSERT_NE(family, nullptr);
        EXPECT_STREQ(family->name, r.family);
        if (r.style) {
            EXPECT_STREQ(style->name, r.style);
        }
        EXPECT_EQ(jfont_isfixedwidth(r.name), r.fixed);
    }
}

// A font made with such a name draws in that face, as the family with that
// style does (not in what fontconfig makes of the whole name); bold or italic
// asked for come on top of the face.
TEST(Fonts, AFontNamedByFamilyAndStyleDrawsInThatFace) {
    struct row {
        const char *name;
        long slant, weight;
        const char *family;
        long family_slant, family_weight;
    } const rows[] = {
        {"Lato Regular", 0, 0, "Lato", 0, 0},
        {"Lato Regular", 0, 1, "Lato", 0, 1},
        {"Lato Italic", 0, 0, "Lato", 1, 0},
        {"DejaVu Sans Bold", 0, 0, "DejaVu Sans", 0, 1},
        {"DejaVu Serif Bold", 1, 0, "DejaVu Serif", 1, 1},
    };
    const char *text = "AVoT kc Wy";
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (!listed(r.family)) continue;
        font_holder named(jfont_create(r.name, r.slant, r.weight, 20));
        font_holder face(jfont_create(r.family, r.family_slant, r.family_weight, 20));
        double w = 0, h = 0, fw = 0, fh = 0;
        jfont_text_measure(named.f, text, &w, &h);
        jfont_text_measure(face.f, text, &fw, &fh);
        EXPECT_NEAR(w, fw, 1e-3);
        EXPECT_NEAR(h, fh, 1e-3);
        EXPECT_EQ(jfont_get_weight(named.f), r.family_weight);
        EXPECT_EQ(jfont_get_slant(named.f), r.family_slant);
        EXPECT_EQ(jfont_get_family(named.f), gensym(r.name));
    }
}

TEST(Fonts, FixedWidthFacesAreToldApart) {
    EXPECT_EQ(jfont_isfixedwidth("DejaVu Sans Mono"), 1);
    EXPECT_EQ(jfont_isfixedwidth("DejaVu Sans"), 0);
    EXPECT_STRNE(jfont_get_default_fixedwidth_name(), "");
    char name[8];
    jfont_copy_juce_platform_fontname(nullptr, 0);
    jfont_copy_juce_platform_fontname(name, sizeof name);
    EXPECT_LT(std::strlen(name), sizeof name);
}

TEST(Fonts, TheBoldInterfaceNameReplacesRegular) {
    const std::string system = systemfontsym()->name;
    const std::string bold = systemfontname_bold();
    const size_t at = system.find("Regular");
    if (at == std::string::npos) {
        EXPECT_EQ(bold.find("Regular"), std::string::npos);
    } else {
        std::string want = system;
        want.replace(at, 7, "Bold");
        EXPECT_EQ(bold, want);
    }
}

// A pair's kerning is the face's own whatever order its two characters are
// first met in: the right-hand one measured before the left-hand one, both
// new in one text, a character followed by itself. The faces' numbers
// (font units): Lato's A advances 1354 units and kerns -108 before V, its o
// -247 before T, its k -57 before c; DejaVu Sans's A +57 before another A;
// Liberation Sans's f -37 before f, its Y (1366) -188 before o.
TEST(Fonts, APairIsKernedAsItsFaceSaysWhicheverCharacterWasMetFirst) {
    struct pair_case {
        const char *family;
        const char *measured_first;  // measured before the pair, "" for nothing
        const char *pair;
        double left_advance, kerning;
    };
    const pair_case cases[] = {
        {"Lato", "V", "AV", 1354, -108},
        {"Lato", "", "oT", 1134, -247},
        {"Lato", "c", "kc", 1016, -57},
        {"DejaVu Sans", "", "AA", 1401, 57},
        {"Liberation Sans", "", "ff", 569, -37},
        {"Liberation Sans", "o", "Yo", 1366, -188},
    };
    for (const pair_case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " \"" + c.pair + "\"");
        if (!listed(c.family)) {
            ADD_FAILURE() << c.family << " is not installed";
            continue;
        }
        font_holder f(jfont_create(c.family, 0, 0, 200));
        double w = 0, h = 0;
        if (*c.measured_first) jfont_text_measure(f.f, c.measured_first, &w, &h);
        double pair = 0, left = 0, right = 0;
        jfont_text_measure(f.f, c.pair, &pair, &h);
        const std::string left_text(c.pair, 1), right_text(c.pair + 1, 1);
        jfont_text_measure(f.f, left_text.c_str(), &left, &h);
        jfont_text_measure(f.f, right_text.c_str(), &right, &h);
        ASSERT_GT(left, 0);
        const double expected = left * c.kerning / c.left_advance;
        EXPECT_NEAR(pair - left - right, expected, 0.02);
    }
}

TEST(Layouts, AZeroWidthLaysOutNothing) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    layout_holder l;
    jtextlayout_set(l.l, "hello", f.f, 0, 0, 0, 20, 9, 0);
    EXPECT_EQ(jtextlayout_getnumchars(l.l), 0);
    t_rect box;
    long c = 0;
    EXPECT_EQ(jtextlayout_getcharbox(l.l, 0, &box), -1);
    EXPECT_EQ(jtextlayout_getchar(l.l, 0, &c), -1);
}

TEST(Layouts, ALongLineCutWithFlagsThreeEndsInAnEllipsis) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    layout_holder l;
    jtextlayout_set(l.l, "a rather long line of text for a small box", f.f, 0, 0, 60, 20, 9, 3);
    const long n = jtextlayout_getnumchars(l.l);
    ASSERT_GT(n, 0);
    long last = 0;
    ASSERT_EQ(jtextlayout_getchar(l.l, n - 1, &last), 0);
    EXPECT_EQ(last, 0x2026);
    t_rect box;
    EXPECT_EQ(jtextlayout_getcharbox(l.l, n, &box), -1);
    EXPECT_EQ(jtextlayout_getcharbox(l.l, -1, &box), -1);
    ASSERT_EQ(jtextlayout_getcharbox(l.l, n - 1, &box), 0);
    EXPECT_LE(box.x + box.width, 60.5);
}

TEST(Layouts, CentringPlacesOneLineOrEachWrappedLineInTheBox) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    layout_holder l;
    jtextlayout_set(l.l, "centre", f.f, 10, 0, 200, 40, 4, 1);
    double w = 0;
    jtextlayout_measuretext(l.l, 0, -1, 0, &w, nullptr, nullptr);
    t_rect first;
    ASSERT_EQ(jtextlayout_getcharbox(l.l, 0, &first), 0);
    EXPECT_NEAR(first.x, 10 + (200 - w) / 2, 1.0);

    jtextlayout_set(l.l, "wide words here and there again", f.f, 0, 0, 90, 200, 4, 0);
    long lines = 0;
    jtextlayout_measuretext(l.l, 0, -1, 0, nullptr, nullptr, &lines);
    ASSERT_GE(lines, 2);
    // Each line's first and last glyph are equally far from the box's edges.
    const long n = jtextlayout_getnumchars(l.l);
    t_rect a, b;
    long line_end = 0;
    ASSERT_EQ(jtextlayout_getcharbox(l.l, 0, &a), 0);
    for (long i = 1; i < n; i++) {
        jtextlayout_getcharbox(l.l, i, &b);
        if (b.y != a.y) break;
        long ch = 0;
        jtextlayout_getchar(l.l, i, &ch);
        if (ch != ' ') line_end = i;
    }
    jtextlayout_getcharbox(l.l, line_end, &b);
    EXPECT_NEAR(a.x - 0, 90 - (b.x + b.width), 1.5);
}

// A box's text starts at its top margin whether or not it wraps: lines stay
// on their baselines and only move across (text once sat several pixels
// low, its descenders cut by the box's bottom margin).
TEST(Layouts, WrappedTextStartsAtTheTopAndStepsDownOneLineHeight) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    t_jfont_metrics m{};
    jfont_extents(f.f, &m);
    const t_jrgba black{0, 0, 0, 1};
    struct row {
        const char *text;
        long justification;
        double width;
    } rows[] = {{"fits", 1, 200}, {"fits", 9, 200}, {"several words that wrap", 1, 60}, {"several words that wrap", 9, 60},
                {"several words that wrap", 4, 60}};
    for (const row &r : rows) {
        t_jstring *s = jstring_create();
        jstring_appendlength_utf8(s, r.text, static_cast<long>(std::strlen(r.text)), f.f, &black);
        layout_holder l;
        jtextlayout_settext_jstring_justified(l.l, s, r.justification, 0, 4, 4, r.width, 100);
        t_rect first{}, last{};
        ASSERT_EQ(jtextlayout_getcharbox(l.l, 0, &first), 0) << r.text;
        ASSERT_EQ(jtextlayout_getcharbox(l.l, jtextlayout_getnumchars(l.l) - 1, &last), 0) << r.text;
        EXPECT_NEAR(first.y, 4, 0.5) << r.text << " " << r.justification;
        long lines = 0;
        jtextlayout_measuretext(l.l, 0, -1, 0, nullptr, nullptr, &lines);
        EXPECT_NEAR(last.y, 4 + (lines - 1) * (m.ascent + m.descent), 0.5) << r.text << " " << r.justification;
        jstring_destroy(s);
    }
}

// A tab between two words keeps them apart as a blank does, when the text
// is laid out and when it is measured (a comment read with tabs showed its
// words run together: the face has no glyph for a tab, and its width was 0).
TEST(Layouts, ATabKeepsTheWordsApartAsABlankDoes) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    layout_holder l;
    auto gap = [&](const char *text) {
        jtextlayout_set(l.l, text, f.f, 0, 0, 200, 20, 9, 1);
        t_rect a{}, b{};
        EXPECT_EQ(jtextlayout_getnumchars(l.l), 3) << "a character for each";
        jtextlayout_getcharbox(l.l, 0, &a);
        jtextlayout_getcharbox(l.l, 2, &b);
        return b.x - (a.x + a.width);
    };
    EXPECT_NEAR(gap("a\tb"), gap("a b"), 0.5);
    EXPECT_GT(gap("a\tb"), 2);
    double tab = 0, blank = 0, h = 0;
    long lines = 0;
    jfont_text_measuretext_wrapped(f.f, "a\tb", 0, &tab, &h, &lines, 200);
    jfont_text_measuretext_wrapped(f.f, "a b", 0, &blank, &h, &lines, 200);
    EXPECT_NEAR(tab, blank, 0.5);
}

TEST(Layouts, WrappedMeasuresCountLines) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    double w = 1, h = 1;
    long lines = 9;
    jfont_text_measuretext_wrapped(f.f, "wonderful everything", 0, &w, &h, &lines, 80);
    EXPECT_EQ(lines, 2);
    EXPECT_LE(w, 80);
    jfont_text_measuretext_wrapped(f.f, "wonderful everything", 0, &w, &h, &lines, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(lines, 0);
}

TEST(Layouts, EllipsisFitsTheBufferAndNeverSplitsACharacter) {
    font_holder f(jfont_create("DejaVu Sans", 0, 0, 12));
    char narrow[64] = "some text";
    jfont_ellipsifytext(f.f, narrow, sizeof narrow, 2);  // narrower than the ellipsis
    EXPECT_STREQ(narrow, "some text");

    char text[64] = "some text that is long";
    jfont_ellipsifytext(f.f, text, sizeof text, 50);
    const std::string cut = text;
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_LT(cut.size(), std::strlen("some text that is long"));

    // A long text is cut as a short one is.
    std::string long_text(20000, 'a');
    long_text.push_back(0);
    jfont_ellipsifytext(f.f, long_text.data(), static_cast<long>(long_text.size()), 50);
    const std::string long_cut = long_text.c_str();
    ASSERT_GT(long_cut.size(), 3u);
    EXPECT_LT(long_cut.size(), 20u);
    EXPECT_EQ(long_cut.substr(long_cut.size() - 3), "\xE2\x80\xA6");
    double cut_width = 0;
    jfont_text_measure(f.f, long_cut.c_str(), &cut_width, nullptr);
    EXPECT_LE(cut_width, 50);

    // "éééééééééé" in a 6-byte buffer: at most 5 bytes of whole characters.
    char small[32] = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    char copy[32];
    std::memcpy(copy, small, sizeof copy);
    copy[6] = 'Z';  // past the buffer size given: must stay
    copy[7] = 0;
    jfont_ellipsifytext(f.f, copy, 6, 20);
    EXPECT_EQ(copy[6], 'Z');
    const size_t len = std::strlen(copy);
    EXPECT_LT(len, 6u);
    EXPECT_TRUE(whole_utf8(copy));
}

TEST(Layouts, AttributedRunsKeepTheirFontsAndColoursAndWrapTogether) {
    font_holder small(jfont_create("DejaVu Sans", 0, 0, 12)), big(jfont_create("DejaVu Sans", 0, 1, 20));
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    t_jstring *s = jstring_create();
    jstring_appendlength_utf8(s, "abXX", 2, small.f, &red);  // only the length given
    jstring_appendlength_utf8(s, "cd", 2, big.f, &blue);
    layout_holder l;
    jtextlayout_settext_jstring(l.l, s);
    ASSERT_EQ(jtextlayout_getnumchars(l.l), 4);
    t_rect b1, b2;
    jtextlayout_getcharbox(l.l, 1, &b1);
    jtextlayout_getcharbox(l.l, 2, &b2);
    EXPECT_NEAR(b2.x, b1.x + b1.width, 0.5);  // end to end
    EXPECT_GT(b2.height, b1.height);           // each run in its own font

    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 80, 40);
    t_jgraphics *g = jgraphics_create(surface);
    jgraphics_translate(g, 2, 30);
    jtextlayout_draw(l.l, g);
    bool reddish = false, bluish = false;
    for (long y = 0; y < 40; y++)
        for (long x = 0; x < 80; x++) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(surface, x, y, &c);
            reddish |= c.alpha > 0.5 && c.red > 0.5 && c.blue < 0.1;
            bluish |= c.alpha > 0.5 && c.blue > 0.5 && c.red < 0.1;
        }
    EXPECT_TRUE(reddish);
    EXPECT_TRUE(bluish);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    jstring_destroy(s);

    t_jstring *words = jstring_create();
    const char *text = "one two three four five";
    jstring_appendlength_utf8(words, text, 8, small.f, &red);
    jstring_appendlength_utf8(words, text + 8, static_cast<long>(std::strlen(text) - 8), big.f, &blue);
    jtextlayout_settext_jstring_justified(l.l, words, 9, 0, 0, 0, 70, 200);
    long lines = 0;
    jtextlayout_measuretext(l.l, 0, -1, 0, nullptr, nullptr, &lines);
    EXPECT_GE(lines, 3);
    for (long i = 0; i < jtextlayout_getnumchars(l.l); i++) {
        t_rect box;
        long ch = 0;
        jtextlayout_getcharbox(l.l, i, &box);
        jtextlayout_getchar(l.l, i, &ch);
        if (ch != ' ') {
            EXPECT_LE(box.x + box.width, 70.5) << i;
        }
    }
    jtextlayout_set(l.l, "x", nullptr, 0, 0, 10, 10, 9, 0);
    EXPECT_EQ(jtextlayout_getnumchars(l.l), 0);
    jstring_destroy(words);
}

TEST(Text, TwoShowTextCallsContinueOnOneBaseline) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 40);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_select_font_face(g, "DejaVu Sans", 0, 0);
    jgraphics_set_font_size(g, 12);
    jgraphics_move_to(g, 10, 30);
    jgraphics_show_text(g, "abc");
    double x1 = 0, y1 = 0;
    jgraphics_get_current_point(g, &x1, &y1);
    double w = 0, h = 0;
    jgraphics_text_measure(g, "abc", &w, &h);
    EXPECT_NEAR(x1, 10 + w, 0.5);
    EXPECT_EQ(y1, 30);
    jgraphics_show_text(g, "def");
    double x2 = 0, y2 = 0;
    jgraphics_get_current_point(g, &x2, &y2);
    EXPECT_GT(x2, x1);
    EXPECT_EQ(y2, 30);
    // Something was drawn left of the first text's end and after it.
    bool before = false, after = false;
    for (long y = 0; y < 40; y++)
        for (long x = 0; x < 200; x++) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            if (c.alpha > 0) (x < x1 ? before : after) = true;
        }
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

// Text moved or scaled millions of pixels away draws nothing and writes no
// memory outside the image (the toolkit's glyph positions wrap past about
// 2^23 pixels); text at the origin still draws.
TEST(Text, TextFarOutsideTheImageIsLeftOut) {
    struct row {
        double tx, ty, scale;
        bool drawn;
    };
    const row rows[] = {{0, 0, 1, true},      {1e7, 0, 1, false},  {-1e8, 5, 1, false},
                        {3e9, 0, 1, false},   {0, 0, 1e5, false},  {NAN, 0, 1, false}};
    for (const row &r : rows) {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 40);
        t_jgraphics *g = jgraphics_create(s);
        jgraphics_translate(g, r.tx, r.ty);
        jgraphics_scale(g, r.scale, r.scale);
        jgraphics_select_font_face(g, "DejaVu Sans", 0, 0);
        jgraphics_set_font_size(g, 16);
        jgraphics_set_source_rgba(g, 0, 0, 0, 1);
        jgraphics_move_to(g, 5, 20);
        jgraphics_show_text(g, "hello");
        t_jfont *font = jfont_create("DejaVu Sans", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
        layout_holder l;
        jtextlayout_set(l.l, "hello", font, 0, 20, 100, 20, 9, 0);
        jtextlayout_draw(l.l, g);
        jfont_destroy(font);
        long inked = 0;
        for (long y = 0; y < 40; y++)
            for (long x = 0; x < 100; x++) {
                t_jrgba c{};
                jgraphics_image_surface_get_pixel(s, x, y, &c);
                inked += c.alpha > 0;
            }
        EXPECT_EQ(inked > 0, r.drawn) << r.tx << " " << r.ty << " " << r.scale;
        jgraphics_destroy(g);
        jgraphics_surface_destroy(s);
    }
}

// A character the face has no glyph for is drawn by a face that has it: the
// menu mark "\u25be" (a filled triangle pointing down) in the interface face,
// which lacks it, is a triangle, not the face's missing-glyph box; a
// character no installed face has takes no room.
TEST(Text, ACharacterTheFaceLacksIsDrawnByAFaceThatHasIt) {
    if (!listed("Lato") || !listed("DejaVu Sans")) GTEST_SKIP() << "Lato and DejaVu Sans are not installed";
    jgraphics_init();
    constexpr long kSize = 80;
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kSize, kSize);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_select_font_face(g, "Lato", 0, 0);
    jgraphics_set_font_size(g, 48);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_move_to(g, 10, 60);
    jgraphics_show_text(g, "\u25be");
    // The ink's width in each row, top to bottom.
    std::vector<long> widths;
    for (long y = 0; y < kSize; y++) {
        long left = -1, right = -1;
        for (long x = 0; x < kSize; x++) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            if (c.alpha > 0.5) {
                if (left < 0) left = x;
                right = x;
            }
        }
        if (left >= 0) widths.push_back(right - left + 1);
    }
    ASSERT_GE(widths.size(), 4u) << "nothing drawn";
    EXPECT_GT(widths.front(), 3 * widths.back()) << "a box has rows of one width";
    double w = 0, h = 0;
    jgraphics_text_measure(g, "\U0010fffd", &w, &h);
    EXPECT_EQ(w, 0);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

}  // namespace
