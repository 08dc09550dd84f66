// SVG images: measuring, drawing fitted and clipped, the cache by name,
// recolouring; and documents that are refused or defused (declarations,
// size, depth, element count, reference loops and depth, embedded and linked
// images).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "corpus_replay.h"
#include "fuzz/svg_checks.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// Pure red and exactly as large as its view box, so any scale seen on the canvas comes from the
// drawing call. Both tests of fitting and of the cache lean on it being valid and square.
const char *kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">)"
    R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";

// The colour starts as all zeros, so a read that writes nothing looks like an empty, transparent
// pixel. Channels run from 0 to 1.
t_jrgba pixel(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

// Opening this way empties an existing file, so tests can call it again to replace a document.
// Binary mode keeps PNG bytes unaltered, and the stream closes on return, so the next read sees
// the whole text.
void write(const std::string &file, const std::string &text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A 2 x 2 opaque green PNG as Base64.
std::string green_png_base64() {
    // The surface lives only inside this function: it is painted, encoded and destroyed, and only
    // the encoded text leaves.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 2; ++x) jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{0, 1, 0, 1});
    char *b64 = nullptr;
    long size = 0;
    jgraphics_write_image_surface_to_base64(s, JGRAPHICS_FILEFORMAT_PNG, &b64, &size);
    // The length comes from the writer, not from a search for a terminating zero. If no buffer was
    // made the result is empty, which the calling test turns into a fatal failure through its
    // ASSERT_FALSE.
    std::string out(b64 ? b64 : "", b64 ? static_cast<size_t>(size) : 0);
    // The encoded buffer belongs to the caller and is freed here, after its bytes have been copied
    // into the result.
    sysmem_freeptr(b64);
    jgraphics_surface_destroy(s);
    return out;
}

// Holds one surface and one drawing context for tests that draw. Both stay null until a test calls
// canvas(), so tests that only parse hand null to the destroy calls in TearDown.
class Svg : public ::testing::Test {
protected:
    // Overwrites both pointers without releasing what they held. A test that needs a second canvas
    // must first destroy the context and then the surface, as the fitting and dash tests do.
    void canvas(long w, long h) {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        g = jgraphics_create(surface);
    }
    // The context draws on the surface, so it goes first. This also runs after a failed ASSERT, so
    // a test that destroys the pair itself must either replace both pointers or set them to null.
    void TearDown() override {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

TEST_F(Svg, ImagesMeasureTheirViewBox) {
    t_jsvg *svg = jsvg_create_from_xmlstring(kSquare);
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    // Both outputs are optional; the call must get through without either of them.
    jsvg_get_size(svg, nullptr, nullptr);
    jsvg_destroy(svg);

    // The end tag closes the root while the rect is still open. Malformed, empty and null text all
    // give a null image, with nothing to destroy.
    EXPECT_EQ(jsvg_create_from_xmlstring("<svg><rect></svg>"), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring(""), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);
    // Both variables still hold 10 from the call above, so reading 0 proves that measuring a null
    // image writes its outputs rather than leaving them alone.
    jsvg_get_size(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    // A view box away from the origin: its size, and one warning for the life of the process.
    console heard;
    // Messages are collected in heard while this scope lives, so it has to be in place before the
    // first measurement of the offset image.
    core_table_scope scope(&heard);
    t_jsvg *offset = jsvg_create_from_xmlstring(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="10 10 20 30"><rect x="10" y="10" width="20" height="30"/></svg>)");
    ASSERT_NE(offset, nullptr);
    jsvg_get_size(offset, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 30);
    t_rect box{};
    jsvg_get_viewbox(offset, &box);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    // The second measurement of the same image is what makes the count below meaningful: two
    // calls, one message.
    jsvg_get_size(offset, &w, &h);
    // As the warning comes once per process, no test that runs earlier in the same process may
    // measure an image with an offset view box, or the message would already be spent and this
    // count would be 0.
    EXPECT_EQ(heard.count("jsvg_get_size behavior has changed. viewbox X/Y offset unused.  viewbox: 10 10 20 30"), 1);
    jsvg_destroy(offset);
}

TEST_F(Svg, DrawingFitsTheImageCentredAndFlagTwoClipsToTheViewBox) {
    canvas(100, 50);
    t_jsvg *svg = jsvg_create_from_xmlstring(kSquare);
    ASSERT_NE(svg, nullptr);
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 0, 50}, 0, 1);
    EXPECT_EQ(pixel(surface, 50, 25).alpha, 0) << "width 0 draws nothing";
    // The 10 x 10 image goes into 100 x 50 at the smaller of the two scales, 10 and 5. That gives
    // a 50 x 50 square centred from x = 25 to x = 75, so columns 24 and 76 are empty while 26 and
    // 73 are red.
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 100, 50}, 0, 1);
    EXPECT_EQ(pixel(surface, 24, 25).alpha, 0);
    EXPECT_GT(pixel(surface, 26, 1).red, 0.99);
    EXPECT_GT(pixel(surface, 73, 48).red, 0.99);
    EXPECT_EQ(pixel(surface, 76, 25).alpha, 0);
    jsvg_destroy(svg);

    // A shape reaching outside its view box: flag 2 fits the view box and cuts the rest off.
    t_jsvg *wide = jsvg_create_from_xmlstring(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="20" height="10" fill="#0000ff"/></svg>)");
    ASSERT_NE(wide, nullptr);
    // canvas() does not free the old pair, so it is released here before the pointers are
    // replaced.
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    canvas(200, 100);
    // The 10 x 10 view box fills the 100 x 100 target at scale 10. The shape would then reach x =
    // 200, but it is cut at 100, so the pixel at x = 150 stays empty although the canvas extends
    // that far.
    jgraphics_draw_jsvg(g, wide, t_rect{0, 0, 100, 100}, 2, 1);
    EXPECT_GT(pixel(surface, 50, 10).blue, 0.99);
    EXPECT_EQ(pixel(surface, 150, 50).alpha, 0);
    // The previous drawing coloured the pixel at (50, 10), which the next check needs to find
    // empty.
    jgraphics_image_surface_clear(surface, 0, 0, 200, 100);
    // Without the flag the 20 x 10 extent is fitted instead, at scale 5. It becomes 100 x 50 and
    // is centred from y = 25 to y = 75, so row 10 is empty and row 50 is blue.
    jgraphics_draw_jsvg(g, wide, t_rect{0, 0, 100, 100}, 0, 1);
    EXPECT_EQ(pixel(surface, 50, 10).alpha, 0) << "the drawn extent, 20 x 10, fitted";
    EXPECT_GT(pixel(surface, 50, 50).blue, 0.99);

    // Rendering under the context's transform, at the image's own size.
    jgraphics_image_surface_clear(surface, 0, 0, 200, 100);
    // The shift stays on the context for the rest of the test, so any drawing added after this
    // point moves with it.
    jgraphics_translate(g, 100, 0);
    // No target rectangle is given, so one unit is one pixel and the shape covers x = 100 to 120.
    // Column 110 lies just past the 10-unit view box, so finding it blue also shows that nothing
    // is cut there; column 125 is past the shape.
    jsvg_render(wide, g);
    EXPECT_GT(pixel(surface, 110, 5).blue, 0.99);
    EXPECT_EQ(pixel(surface, 125, 5).alpha, 0);
    jsvg_destroy(wide);
}

TEST_F(Svg, TheCacheReadsAFileOnceUntilUncached) {
    const std::string folder = scratch_folder("svg_cache");
    const std::string file = folder + "/cached_icon.svg";
    write(file, kSquare);
    // Found through the default folder.
    t_path folder_path = 0;
    char leaf[QOR_FILENAME_CHARS] = {};
    // Splits the folder into a path id and a last name, and returns 0 on success. Only the id is
    // used, as the default folder.
    ASSERT_EQ(path_frompathname(folder.c_str(), &folder_path, leaf), 0);
    // The default folder is shared by the whole process, so it is kept here and put back near the
    // end of the test.
    const t_path saved_default = path_getdefault();
    path_setdefault(folder_path, 0);
    symbol *name = gensym("cached_icon.svg");
    t_jsvg *first = nullptr, *second = nullptr;
    jsvg_load_cached(name, &first);
    ASSERT_NE(first, nullptr);
    // The file now holds text that cannot be parsed, so getting the first pointer again shows that
    // the second load did not go back to the disk.
    write(file, "not svg at all");
    jsvg_load_cached(name, &second);
    EXPECT_EQ(second, first) << "parsed once";
    // Dropping the name forces the next load to read the file. It meets the broken text, and the
    // null result proves the read took place.
    jsvg_uncache_drawable(name);
    t_jsvg *third = nullptr;
    jsvg_load_cached(name, &third);
    EXPECT_EQ(third, nullptr) << "read again";
    // With good text back in the file the name loads again, so the failed read just before does
    // not stick to it.
    write(file, kSquare);
    void *drawable = nullptr;
    jsvg_load_drawable(name, &drawable);
    EXPECT_NE(drawable, nullptr);
    // The old pointer serves only as a recognisable value. It is compared and never used as an
    // image, and shows that a name that cannot be found leaves the output untouched.
    t_jsvg *missing = first;
    jsvg_load_cached(gensym("no_such_icon_anywhere.svg"), &missing);
    EXPECT_EQ(missing, first) << "left as it was";
    jgraphics_shutdown();
    path_setdefault(saved_default, 0);

    // Loaded by full path, without the cache. This image is the test's own to destroy, unlike
    // those obtained by name, which the test never destroys.
    t_jsvg *from_file = jsvg_create_from_file(file.c_str(), 0);
    ASSERT_NE(from_file, nullptr);
    jsvg_destroy(from_file);
}

TEST_F(Svg, RemappingRecoloursACopy) {
    canvas(30, 10);
    // Three cells, each 10 units wide: solid red, a gradient, and half-transparent green. Both
    // gradient stops are the same red, so the sampled colour does not depend on where in the cell
    // the pixel lies.
    t_jsvg *svg = jsvg_create_from_xmlstring(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 10">)"
        R"(<defs><linearGradient id="g"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#ff0000"/></linearGradient></defs>)"
        R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/>)"
        R"~(<rect x="10" y="0" width="10" height="10" fill="url(#g)"/>)~"
        R"(<rect x="20" y="0" width="10" height="10" fill="#00ff00" fill-opacity="0.5"/></svg>)");
    ASSERT_NE(svg, nullptr);
    // The target has the size of the view box, so document units equal pixels and x = 5 and x = 15
    // fall in the first and second cells. Clearing first keeps the previous image from showing
    // through.
    auto draw = [&](t_jsvg *image) {
        jgraphics_image_surface_clear(surface, 0, 0, 30, 10);
        jgraphics_draw_jsvg(g, image, t_rect{0, 0, 30, 10}, 0, 1);
    };

    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    t_jsvg_remap *map = jsvg_remap_create(svg);
    jsvg_remap_addcolor(map, &red, &blue);
    t_jsvg *mapped = nullptr;
    // The result is a new image that the caller destroys separately from both the map and the
    // source.
    jsvg_remap_perform(map, &mapped);
    ASSERT_NE(mapped, nullptr);
    draw(mapped);
    EXPECT_GT(pixel(surface, 5, 5).blue, 0.99) << "solid fill";
    EXPECT_GT(pixel(surface, 15, 5).blue, 0.99) << "gradient stop";
    jsvg_destroy(mapped);
    jsvg_remap_destroy(map);

    map = jsvg_remap_create(svg);
    // White and red both have a full red channel, so the checks below read green: 1 where a cell
    // turned white, 0 where it is still red.
    jsvg_remap_addsinglecolor(map, &white);
    jsvg_remap_perform(map, &mapped);
    draw(mapped);
    EXPECT_GT(pixel(surface, 5, 5).green, 0.99) << "solid becomes the colour";
    EXPECT_LT(pixel(surface, 15, 5).green, 0.01) << "gradients are left";
    jsvg_destroy(mapped);
    jsvg_remap_destroy(map);

    // The source is drawn last, after both remaps have been performed and their results destroyed,
    // so a change made by either of them would show here.
    draw(svg);
    EXPECT_GT(pixel(surface, 5, 5).red, 0.99);
    EXPECT_LT(pixel(surface, 5, 5).blue, 0.01) << "the source is unchanged";
    jsvg_destroy(svg);
}

// Builds a root with depth groups inside one another. With depth 2 the result is the root around
// <g><g></g></g>, so nothing but the nesting can be a reason to refuse it.
std::string nested(int depth) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
    for (int i = 0; i < depth; ++i) s += "<g>";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s + "</svg>";
}

// The counterpart of nested(): the groups are siblings, so the element count grows while the depth
// stays at two.
std::string many(int count) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
    for (int i = 0; i < count; ++i) s += "<g/>";
    return s + "</svg>";
}

TEST_F(Svg, HostileDocumentsAreRefused) {
    // 9 x 1,048,576 = 9,437,184 spaces, more than the 8 MB bound of 8,388,608. Blanks are harmless
    // as content, so the size alone has to cause the refusal.
    const std::string big(9u << 20, ' ');
    struct refused {
        const char *what;
        std::string text;
    };
    const refused table[] = {
        {"internal subset", R"(<!DOCTYPE svg [<!ELEMENT svg ANY>]><svg xmlns="http://www.w3.org/2000/svg"/>)"},
        {"entities",
         R"(<!DOCTYPE svg [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><svg xmlns="http://www.w3.org/2000/svg"><text>&b;</text></svg>)"},
        {"external entity", R"(<!ENTITY x SYSTEM "/etc/passwd"><svg/>)"},
        {"over 8 MB", std::string(R"(<svg xmlns="http://www.w3.org/2000/svg">)") + big + "</svg>"},
        {"too deep", nested(300)},
        {"too many elements", many(100001)},
        {"not UTF-8", std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="1"/)") + "\xff\xff\x10"},
    };
    for (const refused &r : table) EXPECT_EQ(jsvg_create_from_xmlstring(r.text.c_str()), nullptr) << r.what;
    // Within the limits.
    for (const std::string &fine : {nested(250), many(1000)}) {
        // These are the same shapes as two of the refused rows, but smaller. Together they place
        // the depth limit between 250 and 300 groups and the element limit between 1,000 and
        // 100,001.
        t_jsvg *svg = jsvg_create_from_xmlstring(fine.c_str());
        EXPECT_NE(svg, nullptr);
        jsvg_destroy(svg);
    }
}

TEST_F(Svg, OnlyWellFormedMarkupMakesAnImage) {
    // In order: an end tag that is cut short, a root closed by another name, tags that cross, two
    // roots, an attribute given twice, and a reference to an entity that is not defined.
    const char *refused[] = {
        "<svg></bad",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></g>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><g><rect width="5" height="5"/></svg></g>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"/><svg xmlns="http://www.w3.org/2000/svg"/>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" width="6"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><text>&nosuch;</text></svg>)",
    };
    for (const char *text : refused) EXPECT_EQ(jsvg_create_from_xmlstring(text), nullptr) << text;
    // The second document has a DOCTYPE with only an external identifier, which is allowed; an
    // internal subset is refused in the test above. Its comment, character references and CDATA
    // block, whose <raw> is text and not a tag, must pass as well.
    const char *accepted[] = {
        kSquare,
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<!-- a comment -->
<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&lt;&#65;&amp;</text><![CDATA[<raw>]]></svg>
)",
    };
    for (const char *text : accepted) {
        t_jsvg *svg = jsvg_create_from_xmlstring(text);
        EXPECT_NE(svg, nullptr) << text;
        jsvg_destroy(svg);
    }
}

// Only the opening tag, with the xlink prefix declared. Whoever uses it has to append the closing
// svg tag.
const std::string kLinked =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)";

// A chain of n "use" elements, each naming the one before, ending at a shape.
std::string use_chain(int n) {
    // For n = 2 this gives u0 as the shape, u1 linking to u0 and u2 linking to u1. The elements
    // are siblings, so the depth lies in the links and the limit on nested elements does not come
    // into play.
    std::string s = kLinked + R"(<rect id="u0" width="5" height="5"/>)";
    for (int i = 1; i <= n; ++i)
        s += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
    return s + "</svg>";
}

// n clip paths, each clipping the shapes of a group by the one before
// (twice when doubling), and a shape clipped by the last.
std::string clip_chain(int n, bool doubling) {
    auto clipped = [](int by) {
        return "<rect width=\"5\" height=\"5\" clip-path=\"url(#c" + std::to_string(by) + ")\"/>";
    };
    // The first clip path holds a plain shape with no reference, so the chain ends there.
    std::string s = kLinked + R"(<clipPath id="c0"><rect width="5" height="5"/></clipPath>)";
    // When doubling, each clip path refers twice to the one before, so the work doubles at every
    // step. With n = 30 that is 2^30, about 1.07 billion visits, from a document of only 31 clip
    // paths.
    for (int i = 1; i <= n; ++i)
        s += "<clipPath id=\"c" + std::to_string(i) + "\"><g>" + clipped(i - 1) + (doubling ? clipped(i - 1) : "") +
             "</g></clipPath>";
    // This last shape refers to the end of the chain, so reaching c0 from it means going through
    // all n links.
    return s + clipped(n) + "</svg>";
}

// The toolkit's importer follows "use" links and clip paths (its own or an
// enclosing element's) by recursion: a document whose references loop, nest
// too deep or expand too far is refused with an error; other references load.
TEST_F(Svg, ReferenceLoopsAreRefusedAndReferencesWithinBoundsLoad) {
    struct row {
        const char *what;
        std::string text;
        // The part of the message after the fixed prefix that the loop below adds.
        const char *error;  // null when the image loads
    };
    const char *loop = "its references loop";
    // Rows with an error come first, then those that load. Two rows differ in one detail: a clip
    // path inside the group it clips loops when it holds a group, which inherits the clip, but
    // loads when it holds shapes only.
    const row table[] = {
        {"a use naming itself", kLinked + R"(<use id="u" xlink:href="#u"/></svg>)", loop},
        {"two uses naming each other", kLinked + R"(<use id="a" xlink:href="#b"/><use id="b" xlink:href="#a"/></svg>)",
         loop},
        {"uses of groups holding them",
         kLinked + R"(<g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g></svg>)", loop},
        {"a clip path on its own shape",
         kLinked + R"~(<clipPath id="c"><rect width="5" height="5" clip-path="url(#c)"/></clipPath>)~"
                   R"~(<rect width="9" height="9" clip-path="url(#c)"/></svg>)~",
         loop},
        {"the same in a style",
         kLinked + R"~(<clipPath id="c"><rect width="5" height="5" style="fill:red; clip-path: url(#c)"/></clipPath>)~"
                   R"~(<rect width="9" height="9" style="clip-path:url(#c)"/></svg>)~",
         loop},
        {"a gradient linking itself",
         kLinked + R"~(<linearGradient id="g" xlink:href="#g"/><rect width="9" height="9" fill="url(#g)"/></svg>)~",
         loop},
        {"a group in a clip path clipped by it",
         kLinked + R"~(<clipPath id="c"><g clip-path="url(#c)"><rect width="5" height="5"/></g></clipPath>)~"
                   R"~(<rect width="9" height="9" clip-path="url(#c)"/></svg>)~",
         loop},
        {"a clip path inherited from the group that holds it",
         kLinked + R"~(<g clip-path="url(#c)"><clipPath id="c"><g><rect width="5" height="5"/></g></clipPath>)~"
                   R"~(<rect width="9" height="9"/></g></svg>)~",
         loop},
        {"the first of two ids loops",
         kLinked + R"~(<clipPath id="c"><g><rect width="5" height="5" clip-path="url(#c)"/></g></clipPath>)~"
                   R"~(<clipPath id="c"><rect width="5" height="5"/></clipPath><rect width="9" height="9" clip-path="url(#c)"/></svg>)~",
         loop},
        {"an empty clip path hands the look-up on to a later one of its id that loops",
         kLinked + R"~(<defs><clipPath id="c"/></defs>)~"
                   R"~(<g><clipPath id="c"><g><rect width="5" height="5" clip-path="url(#c)"/></g></clipPath></g>)~"
                   R"~(<rect width="9" height="9" clip-path="url(#c)"/></svg>)~",
         loop},
        {"a use chain nesting too deep", use_chain(300), "its references nest too deep"},
        {"clip paths doubling thirty times", clip_chain(30, true), "its references expand too far"},
        {"uses doubling thirty times",
         [] {
             // Each group uses the one before it twice, so l30 stands for 2^30 copies of the
             // shape. The links are only 30 deep, well within the accepted chain of 240, so only a
             // bound on the expansion can refuse this.
             std::string s = kLinked + R"(<g id="l0"><rect width="1" height="1"/></g>)";
             for (int i = 1; i <= 30; ++i)
                 s += "<g id=\"l" + std::to_string(i) + "\"><use xlink:href=\"#l" + std::to_string(i - 1) +
                      "\"/><use xlink:href=\"#l" + std::to_string(i - 1) + "\"/></g>";
             return s + "</svg>";
         }(),
         "its references expand too far"},

        {"a clip path defined after what it clips",
         kLinked + R"~(<g clip-path="url(#c)"><rect width="9" height="9"/></g>)~"
                   R"~(<defs><clipPath id="c"><rect width="5" height="5"/></clipPath></defs></svg>)~",
         nullptr},
        {"a clip path inside the group it clips, holding shapes only",
         kLinked + R"~(<g clip-path="url(#c)"><defs><clipPath id="c"><rect width="5" height="5"/></clipPath></defs>)~"
                   R"~(<rect width="9" height="9"/></g></svg>)~",
         nullptr},
        {"a gradient linking another",
         kLinked + R"~(<linearGradient id="a"><stop offset="0" stop-color="red"/></linearGradient>)~"
                   R"~(<linearGradient id="b" xlink:href="#a"/><rect width="9" height="9" fill="url(#b)"/></svg>)~",
         nullptr},
        {"a style sheet's clip path, however deep its text, is dropped",
         kLinked + R"~(<style><x>.k { clip-path: url(#c) }</x></style>)~"
                   R"~(<clipPath id="c"><g><rect class="k" width="5" height="5"/></g></clipPath>)~"
                   R"~(<rect class="k" width="9" height="9"/></svg>)~",
         nullptr},
        {"a use chain within the bound", use_chain(240), nullptr},
        {"a clip path chain within the bound", clip_chain(100, false), nullptr},
        {"groups nested 250 deep on both sides of a clip path",
         [] {
             // Wraps the content in n groups, each with a transform that moves nothing, so the
             // groups add depth without changing the picture.
             const auto nest = [](int n, const std::string &inside) {
                 std::string s;
                 for (int i = 0; i < n; ++i) s += R"~(<g transform="translate(0 0)">)~";
                 s += inside;
                 for (int i = 0; i < n; ++i) s += "</g>";
                 return s;
             };
             // Each side alone is no deeper than the 250 groups accepted elsewhere. Following the
             // clip path from the innermost shape joins them, so 248 + 250 = 498 groups are open
             // at once, and this must still load.
             return kLinked + "<clipPath id=\"c\">" + nest(250, R"(<rect width="5" height="5"/>)") + "</clipPath>" +
                    nest(248, R"~(<rect width="9" height="9" clip-path="url(#c)"/>)~") + "</svg>";
         }(),
         nullptr},
    };
    canvas(20, 20);
    for (const row &r : table) {
        // Every row gets its own console, so an error from one row cannot satisfy the check of a
        // later one.
        console heard;
        core_table_scope scope(&heard);
        t_jsvg *svg = jsvg_create_from_xmlstring(r.text.c_str());
        EXPECT_EQ(svg != nullptr, r.error == nullptr) << r.what;
        if (r.error) {
            EXPECT_TRUE(heard.heard(std::string("jsvg: SVG text: ") + r.error)) << r.what;
        }
        // Refused rows arrive here with null, so drawing and destroying both have to accept a null
        // image. For the others, drawing follows the references once more. No pixel is read, so
        // the canvas need not be cleared between rows.
        jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 20, 20}, 2, 1);
        jsvg_destroy(svg);
    }
}

TEST_F(Svg, AClipPathStillClips) {
    canvas(10, 10);
    // The clip path covers the left 5 of 10 units and is defined after the group that uses it. The
    // joined string is a temporary, but it lives until the call has returned.
    t_jsvg *svg = jsvg_create_from_xmlstring(
        (kLinked + R"~(<g clip-path="url(#c)"><rect width="10" height="10" fill="#00ff00"/></g>)~"
                   R"~(<defs><clipPath id="c"><rect width="5" height="10"/></clipPath></defs></svg>)~")
            .c_str());
    ASSERT_NE(svg, nullptr);
    // View box and target are both 10 x 10, so the clip edge falls at x = 5: column 2 is green and
    // column 7 is empty.
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 10, 10}, 2, 1);
    EXPECT_EQ(pixel(surface, 2, 5).green, 1);
    EXPECT_EQ(pixel(surface, 7, 5).alpha, 0);
    jsvg_destroy(svg);
}

TEST_F(Svg, ImagesAreReadByTheCappedReaderAndOnlyBesideTheDocument) {
    canvas(20, 20);
    const std::string png = green_png_base64();
    ASSERT_FALSE(png.empty());
    // The size text goes in as ready-made attributes. The red 1 x 1 shape gives the document
    // content of its own when the image is dropped, and it is far from the pixel at (10, 10) that
    // the checks read.
    auto image_svg = [](const std::string &href, const std::string &size) {
        return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 20 20">)"
               R"(<rect width="1" height="1" fill="#ff0000"/><image x="0" y="0" )" +
               size + R"( xlink:href=")" + href + R"("/></svg>)";
    };
    // An embedded image is drawn.
    t_jsvg *svg = jsvg_create_from_xmlstring(image_svg("data:image/png;base64," + png, R"(width="20" height="20")").c_str());
    ASSERT_NE(svg, nullptr);
    // The 2 x 2 image is stretched over the whole 20 x 20 view box, so its green reaches the
    // centre.
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 20, 20}, 2, 1);
    EXPECT_GT(pixel(surface, 10, 10).green, 0.99);
    jsvg_destroy(svg);
    // A declared size far beyond any image is capped (no image of that size is made).
    svg = jsvg_create_from_xmlstring(image_svg("data:image/png;base64," + png, R"(width="1e9" height="1e9")").c_str());
    ASSERT_NE(svg, nullptr);
    jsvg_destroy(svg);
    // Bytes that are no image: the element goes, the rest stays.
    svg = jsvg_create_from_xmlstring(image_svg("data:image/png;base64,AAAAAAAA", R"(width="20" height="20")").c_str());
    ASSERT_NE(svg, nullptr);
    jsvg_destroy(svg);

    // Links: from the document's own folder only.
    const std::string root = scratch_folder("svg_links");
    const std::string inside = root + "/doc";
    // Creates the doc folder and the icons folder inside it in one call; both files below are
    // written into folders that exist by then.
    std::filesystem::create_directories(inside + "/icons");
    std::string bytes;
    {
        // Turns the Base64 text back into a surface and encodes it again as plain file bytes,
        // since a linked image has to be a real PNG on disk.
        t_jsurface *s = jgraphics_image_surface_create_from_base64(png.c_str(), png.size());
        void *data = nullptr;
        long size = 0;
        jgraphics_write_image_surface_to_filedata(s, JGRAPHICS_FILEFORMAT_PNG, &data, &size);
        // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string copy would stop.
        bytes.assign(static_cast<char *>(data), static_cast<size_t>(size));
        sysmem_freeptr(data);
        jgraphics_surface_destroy(s);
    }
    write(inside + "/icons/green.png", bytes);
    // The same bytes as the file inside the folder, so when this one is not drawn, only its
    // location can be the reason.
    write(root + "/outside.png", bytes);
    struct link {
        std::string href;
        bool drawn;
    };
    // One link below the document's folder, then three ways of naming the same file outside it: a
    // relative step up, an absolute path and a file URL.
    const link table[] = {
        {"icons/green.png", true},
        {"../outside.png", false},
        {root + "/outside.png", false},
        {"file://" + root + "/outside.png", false},
    };
    for (const link &l : table) {
        // The same document is rewritten for each link and loaded from disk, because loading by
        // file name is what gives it a folder.
        write(inside + "/doc.svg", image_svg(l.href, R"(width="20" height="20")"));
        t_jsvg *linked = jsvg_create_from_file((inside + "/doc.svg").c_str(), 0);
        ASSERT_NE(linked, nullptr) << l.href;
        // Without this, the green left by the first row would remain and make the rows after it
        // look drawn.
        jgraphics_image_surface_clear(surface, 0, 0, 20, 20);
        jgraphics_draw_jsvg(g, linked, t_rect{0, 0, 20, 20}, 2, 1);
        EXPECT_EQ(pixel(surface, 10, 10).green > 0.99, l.drawn) << l.href;
        jsvg_destroy(linked);
    }
    // Text has no folder: no link is followed.
    svg = jsvg_create_from_xmlstring(image_svg(inside + "/icons/green.png", R"(width="20" height="20")").c_str());
    ASSERT_NE(svg, nullptr);
    jgraphics_image_surface_clear(surface, 0, 0, 20, 20);
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 20, 20}, 2, 1);
    EXPECT_EQ(pixel(surface, 10, 10).alpha, 0);
    jsvg_destroy(svg);
}

// Documents on which the toolkit's reader or importer read past the end of
// the text, looped forever or flattened curves for seconds: each is refused,
// or made safe and drawn.
TEST_F(Svg, DocumentsThatDefeatedTheToolkitAreRefusedOrMadeSafe) {
    const std::string head = R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)~";
    struct row {
        const char *what;
        std::string text;
        // True when an image must come out, whether the text was sound already or was repaired;
        // false when it must be refused.
        bool made;
    };
    // The scale rows belong together: three nested scales of 1,000 multiply to 1e9, the same as
    // the single large scale, so the factors must be judged combined. The 50,000-unit drawing
    // shows that merely large coordinates still load.
    const row table[] = {
        {"H without its number", head + R"~(<path d="M0 0 L5 5 H"/></svg>)~", true},
        {"v without its number", head + R"~(<path d="M0 0 L5 5 h2 v ,"/></svg>)~", true},
        {"processing instruction then text", head + "<g><?p x?>text</g></svg>", false},
        {"markup in a start tag", head + R"~(<g <rect/>>x</g></svg>)~", false},
        {"a stray quote hiding markup", head + R"~(<image href="a="b"><g><?p x?>text</g></x="/></svg>)~", false},
        {"a clip path holding an element it clips",
         head + R"~(<use xlink:href="#b"/><g id="b"><use xlink:href="#a"/></g><clipPath id="c">)~"
                R"~(<g id="a" clip-path="url(#c)"><rect width="5" height="5"/></g></clipPath>)~"
                R"~(<rect width="9" height="8" clip-path="url(#c)"/></svg>)~",
         false},
        {"markup in a value", head + R"~(<rect id="a<?>b" width="5"/></svg>)~", false},
        {"markup in an end tag", head + R"~(<g></g</x><rect width="5"/></svg>)~", false},
        {"a processing instruction hidden in a comment", head + R"~(<!-- <?x?> --><rect width="5"/></svg>)~",
         false},
        {"a declaration inside an element", head + R"~(<g><!x &#xe ></g><rect width="5"/></svg>)~", false},
        {"a comment and a character block inside", head + R"~(<!-- a --><text><![CDATA[x]]></text></svg>)~", true},
        {"an ampersand before markup", head + R"~(<text>&<g/>;</text></svg>)~", false},
        {"named, decimal and hexadecimal references", head + R"~(<text>&amp;&#65;&#x42;</text><rect width="5"/></svg>)~",
         true},
        {"a quote after blanks and an equals sign", head + R"~(<rect width = "5" height=  '5'/></svg>)~", true},
        {"open hex reference at the end", head + "<text>&#x", false},
        {"open hex reference in a value", head + R"~(<rect width="&#x41"/></svg>)~", false},
        {"huge path numbers", head + R"~(<path d="M0 0 C1e30 1e30 -1e30 5 1e30 1e30" stroke="red"/></svg>)~", false},
        {"huge scale", head + R"~(<g transform="scale(1e9)"><path d="M0 0 C1 1 2 0 3 3" stroke="red"/></g></svg>)~",
         false},
        {"nested scales",
         head + R"~(<g transform="scale(1000)"><g transform="scale(1000)"><g transform="scale(1000)">)~"
                R"~(<path d="M0 0 C1 1 2 0 3 3"/></g></g></g></svg>)~",
         false},
        {"a 50,000-unit drawing", head + R"~(<path d="M0 0 C50000 50000 -50000 5 50000 50000"/></svg>)~", true},
        {"closed hex reference", head + R"~(<text>&#x41;</text><rect width="5" height="5"/></svg>)~", true},
        {"processing instruction before the root",
         R"~(<?xml version="1.0"?>)~" + head + R"~(<rect width="5" height="5"/></svg>)~", true},
    };
    for (const row &r : table) {
        const auto start = std::chrono::steady_clock::now();
        t_jsvg *svg = jsvg_create_from_xmlstring(r.text.c_str());
        EXPECT_EQ(svg != nullptr, r.made) << r.what;
        // Refused rows pass null here.
        jsvg_destroy(svg);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(r.text.data());
        // The same text also goes through the check that the corpus replay at the end uses, this
        // time as bytes with a length instead of a terminated string. The time limit below covers
        // both this and the load above.
        EXPECT_EQ(qor::fuzz::svg_check(bytes, r.text.size()), "") << r.what;
        // Only a reader that never ends is caught here: a slow machine under
        // the sanitizers takes a few seconds over the larger drawings.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << r.what;
    }
    // The dangling command goes; the rest of the path stays.
    canvas(10, 10);
    // The path closes a full 10 x 10 square before the V that has no number. The centre pixel is
    // green only if the commands before it survive.
    t_jsvg *svg = jsvg_create_from_xmlstring((head + R"~(<path d="M0 0 H10 V10 H0 Z V" fill="#00ff00"/></svg>)~").c_str());
    ASSERT_NE(svg, nullptr);
    jsvg_render(svg, g);
    EXPECT_EQ(pixel(surface, 5, 5).green, 1);
    jsvg_destroy(svg);
}

// A dash pattern lays its dashes as the document is read: one finer than
// the outline allows took gigabytes (and, past a length, never ended);
// such a pattern is drawn solid, wherever it is given, and a coarser one
// still dashes.
TEST_F(Svg, DashesTooFineForTheirOutlineAreDrawnSolid) {
    const std::string head = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="40000" height="10000">)~";
    // Attributes only, without the element name, so each row can add its own pattern. The stroke
    // is 4,000 wide around y = 5,000 and covers 3,000 to 7,000, which is rows 3 to 7 once scaled
    // by 0.001.
    const std::string line = R"~(d="M0 5000 L40000 5000" stroke="black" stroke-width="4000")~";
    struct row {
        const char *what;
        std::string text;
        bool dashed;
    };
    // A pattern of 0.001 along 40,000 units would mean 40 million pieces. The coarse one gives
    // pieces of 4,000, or 4 pixels: dash 0 to 4, gap 4 to 8, and so on up to the gap from 36 to
    // 40, where column 37 lies.
    const row table[] = {
        {"attribute", head + "<path " + line + R"~( stroke-dasharray="0.001"/></svg>)~", false},
        {"zero dashes and gaps", head + "<path " + line + R"~( stroke-dasharray="0 0"/></svg>)~", false},
        {"style attribute", head + "<path " + line + R"~( style="fill:none; stroke-dasharray: 0.001 0.002"/></svg>)~",
         false},
        {"inherited from a group", head + R"~(<g stroke-dasharray="0.01,0.01"><path )~" + line + "/></g></svg>", false},
        {"style sheet", head + R"~(<style>.d { stroke-dasharray: 0.001 }</style><path class="d" )~" + line + "/></svg>",
         false},
        {"coarse dashes", head + "<path " + line + R"~( stroke-dasharray="4000 4000"/></svg>)~", true},
    };
    for (const row &r : table) {
        const auto start = std::chrono::steady_clock::now();
        t_jsvg *svg = jsvg_create_from_xmlstring(r.text.c_str());
        ASSERT_NE(svg, nullptr) << r.what;
        // Measured before anything is drawn, because the cost of a fine pattern arises while the
        // document is read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << r.what;
        // A new canvas for each row also brings a new context, so the scale set below does not
        // build up from row to row.
        canvas(40, 10);
        jgraphics_scale(g, 0.001, 0.001);
        jsvg_render(svg, g);
        EXPECT_EQ(pixel(surface, 2, 5).alpha, 1) << r.what;   // in the first dash
        EXPECT_EQ(pixel(surface, 6, 5).alpha, r.dashed ? 0 : 1) << r.what;  // in the first gap
        EXPECT_EQ(pixel(surface, 37, 5).alpha, r.dashed ? 0 : 1) << r.what;
        jsvg_destroy(svg);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        // TearDown runs after the loop, or after a failed ASSERT in a later row, and would
        // otherwise destroy the same pair again.
        g = nullptr;
        surface = nullptr;
    }
}

TEST(SvgOutsideData, FuzzCorpusReplays) {
    // Collects the messages that the corpus documents cause; nothing here inspects them. The
    // console is declared before the scope that points to it, so it outlives that scope.
    console quiet;
    core_table_scope scope(&quiet);
    replay_corpus("svg", qor::fuzz::svg_check);
}

}  // namespace
