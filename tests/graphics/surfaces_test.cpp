// Surfaces and images: making them (blank, shared by file, from bytes, Base64
// and bundle resources, over caller memory), the size limits on outside
// data, the writers (PNG with its resolution, JPEG, memory, Base64) and a
// write that fails half way, pixel locks, scrolling and clearing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/image_roundtrip.h"
#include "qor/qor.h"
#include "qor/qor_jgraphics.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// Gives the numeric path the library's file calls take. The name part that path_frompathname
// splits off is dropped, and p starts at 0, the value SetUp treats as failure.
t_path folder_path(const std::string &folder) {
    t_path p = 0;
    char name[QOR_FILENAME_CHARS];
    path_frompathname(folder.c_str(), &p, name);
    return p;
}

// A file that cannot be opened reads as an empty vector, so comparing with known content also
// catches a missing file.
bytes file_bytes(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is a temporary, so it is closed by the end of the
// statement and the bytes can be read back as soon as this returns.
void put_file(const std::string &file, const bytes &data) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// Copies the writer's block into a vector and frees it, so callers own nothing extra. When the
// writer gives nothing, data is still null and size not positive; the range is then empty and the
// result has size 0.
bytes encoded(t_jsurface *s, long format) {
    void *data = nullptr;
    long size = -1;
    jgraphics_write_image_surface_to_filedata(s, format, &data, &size);
    bytes out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + (size > 0 ? size : 0));
    sysmem_freeptr(data);
    return out;
}

// The colour starts zeroed, so a getter that writes nothing reads as transparent black.
t_jrgba pixel(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

// Packs a colour as 0xAARRGGBB, so opaque red is 0xffff0000. Rounding matters: 99 / 255.0 * 255
// may land a hair under 99, and a plain cast would then give 98.
uint32_t argb(t_jsurface *s, long x, long y) {
    const t_jrgba c = pixel(s, x, y);
    auto b = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return b(c.alpha) << 24 | b(c.red) << 16 | b(c.green) << 8 | b(c.blue);
}

// A surface whose pixel (x, y) has the colour (x, y, x + y) in bytes.
t_jsurface *ramp(long w, long h) {
    // The caller destroys the surface. Red and green are not wrapped as blue is, so w and h must
    // stay at 256 or less to keep them within 0 to 1. With alpha 1, premultiplying cannot alter
    // the colours.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++)
            jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{x / 255.0, y / 255.0, ((x + y) % 256) / 255.0, 1});
    return s;
}

// The CRC-32 that PNG uses, worked bit by bit without a table: start with all ones, feed the low
// bit first, invert at the end.
uint32_t crc32_of(const uint8_t *p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// PNG stores its integers high byte first. Each byte is widened to uint32_t before the shift,
// since a plain int would overflow for a first byte of 0x80 or more.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The chunk of a PNG by type: its data, or nothing.
std::optional<bytes> png_chunk(const bytes &png, const char *type) {
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, hence the step of 12 + length. The length is used as read, so the input
    // must be a complete PNG like those the writers here produce.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(&png[at]);
        if (std::memcmp(&png[at + 4], type, 4) == 0) return bytes(png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return std::nullopt;
}

// A PNG whose header declares another size (CRC made good).
bytes png_declaring(uint32_t w, uint32_t h) {
    t_jsurface *s = ramp(2, 2);
    bytes png = encoded(s, JGRAPHICS_FILEFORMAT_PNG);
    jgraphics_surface_destroy(s);
    // The header chunk comes first: its type is at byte 12, width at 16, height at 20. The CRC at
    // 29 covers type and data, 4 + 13 = 17 bytes from byte 12, and must be computed after both
    // sizes are in place. The pixel data remains that of a 2 x 2 image.
    put_be32(&png[16], w);
    put_be32(&png[20], h);
    put_be32(&png[29], crc32_of(&png[12], 17));
    return png;
}

// A JPEG whose frame header declares another size.
bytes jpeg_declaring(uint16_t w, uint16_t h) {
    t_jsurface *s = ramp(2, 2);
    bytes jpeg = encoded(s, JGRAPHICS_FILEFORMAT_JPEG);
    jgraphics_surface_destroy(s);
    // Looks for a baseline (c0) or progressive (c2) frame header, starting past the two-byte start
    // marker. After the marker come two length bytes and one precision byte, so height sits at +5
    // and width at +7, height first. The loop bound keeps the write at +8 inside the vector. JPEG
    // has no checksum to renew.
    for (size_t at = 2; at + 9 < jpeg.size(); at++)
        if (jpeg[at] == 0xff && (jpeg[at + 1] == 0xc0 || jpeg[at + 1] == 0xc2)) {
            jpeg[at + 5] = static_cast<uint8_t>(h >> 8);
            jpeg[at + 6] = static_cast<uint8_t>(h);
            jpeg[at + 7] = static_cast<uint8_t>(w >> 8);
            jpeg[at + 8] = static_cast<uint8_t>(w);
            break;
        }
    return jpeg;
}

// The smallest GIF: one white pixel; its image descriptor can declare
// another size.
bytes gif_declaring(uint16_t w, uint16_t h) {
    bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b};
    // GIF sizes are 16 bits, low byte first. Just the image descriptor changes; the screen size at
    // bytes 6 to 9 stays 1 x 1, so the two disagree for any other size.
    gif[24] = static_cast<uint8_t>(w);
    gif[25] = static_cast<uint8_t>(w >> 8);
    gif[26] = static_cast<uint8_t>(h);
    gif[27] = static_cast<uint8_t>(h >> 8);
    return gif;
}

// A set, because directory order is unspecified and two listings must compare equal whenever the
// names do.
std::set<std::string> names_in(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Null when the bytes are refused; otherwise the caller destroys the surface.
t_jsurface *from_bytes(const bytes &b) {
    return jgraphics_image_surface_create_from_filedata(b.data(), static_cast<unsigned long>(b.size()));
}

TEST(Surfaces, BlankSurfacesHaveAtLeastOnePixelAndAtMostTheLimit) {
    // A zero side is raised to 1 rather than refused.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
    jgraphics_surface_destroy(s);

    // Each pair has a side above 16384 or below zero. These give null and are not clamped: -1 does
    // not become 1 the way 0 does.
    const long refused[][2] = {{16385, 1}, {1, 16385}, {16384, 16385}, {-1, 10}, {20000, 20000}};
    for (const auto &size : refused)
        EXPECT_EQ(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, size[0], size[1]), nullptr)
            << size[0] << " x " << size[1];
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
}

TEST(Surfaces, RoundingAndTheFileTypeTable) {
    // Halves go up, towards positive infinity: 2.5 gives 3 but -2.5 gives -2, where std::lround
    // would give -3.
    const std::pair<double, long> rounding[] = {{2.5, 3}, {-2.5, -2}, {0.49, 0}, {-0.51, -1}, {7, 7}};
    for (auto [in, out] : rounding) EXPECT_EQ(jgraphics_round(in), out) << in;

    long count = 0;
    t_fourcc *types = nullptr;
    // Starts at 1 so that the 0 checked below must have been written by the call. The test frees
    // nothing, as the table was not allocated for it.
    char alloc = 1;
    jgraphics_getfiletypes(nullptr, &count, &types, &alloc);
    // Fatal on a mismatch, because the checks below index up to types[33].
    ASSERT_EQ(count, 34);
    EXPECT_EQ(types[0], 0x4d6f6f56u);       // 'MooV'
    EXPECT_EQ(types[33], 0x73766720u);      // 'svg '
    EXPECT_EQ(types[7], types[30]);         // 'FLI ' twice
    EXPECT_EQ(alloc, 0);
}

// Holds one scratch folder in two forms: as text for the standard file helpers, and as a path for
// the library's calls. A test can therefore plant a file one way and read it the other.
class SurfaceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch_folder("surface-files");
        path = folder_path(folder);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with path 0 by
        // accident.
        ASSERT_NE(path, 0);
    }
    std::string folder;
    t_path path = 0;
};

TEST_F(SurfaceFiles, ReferencedSurfacesAreSharedUntilTheLastIsDestroyed) {
    t_jsurface *red = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 3, 2);
    jgraphics_image_surface_set_pixel(red, 0, 0, t_jrgba{1, 0, 0, 1});
    ASSERT_EQ(jgraphics_image_surface_writepng(red, "shared.png", path, 0), 0);

    // Both calls must answer the same pointer, yet each takes a reference of its own that needs
    // its own destroy.
    t_jsurface *a = jgraphics_image_surface_create_referenced("shared.png", path);
    t_jsurface *b = jgraphics_image_surface_create_referenced("shared.png", path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(jgraphics_image_surface_get_width(a), 3);
    // Changed on disk while shared: the shared surface is what callers get.
    jgraphics_image_surface_set_pixel(red, 0, 0, t_jrgba{0, 0, 1, 1});
    ASSERT_EQ(jgraphics_image_surface_writepng(red, "shared.png", path, 0), 0);
    t_jsurface *c = jgraphics_image_surface_create_referenced("shared.png", path);
    EXPECT_EQ(c, a);
    EXPECT_EQ(argb(c, 0, 0), 0xffff0000u);
    // a, b and c are one pointer, destroyed three times for three creates. After the third the
    // shared surface is gone, which is why the next create has to read the file again and sees
    // blue.
    for (t_jsurface *s : {a, b, c}) jgraphics_surface_destroy(s);

    t_jsurface *again = jgraphics_image_surface_create_referenced("shared.png", path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(argb(again, 0, 0), 0xff0000ffu);  // read anew
    jgraphics_surface_destroy(again);
    jgraphics_surface_destroy(red);
}

TEST_F(SurfaceFiles, FilesLoadAsArgbAndMissingOrForeignFilesGiveNull) {
    t_jsurface *s = ramp(4, 3);
    ASSERT_EQ(jgraphics_image_surface_writejpeg(s, "photo.jpg", path), 0);
    t_jsurface *jpeg = jgraphics_image_surface_create_from_file("photo.jpg", path);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(jpeg), 4);
    EXPECT_EQ(jgraphics_image_surface_get_height(jpeg), 3);
    // Loaded images get an alpha channel: they can be made transparent.
    jgraphics_image_surface_clear(jpeg, 0, 0, 1, 1);
    EXPECT_EQ(pixel(jpeg, 0, 0).alpha, 0.0);
    jgraphics_surface_destroy(jpeg);
    jgraphics_surface_destroy(s);

    put_file(folder + "/notes.txt", bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(jgraphics_image_surface_create_from_file("notes.txt", path), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_file("absent.png", path), nullptr);
    // photo.jpg does exist under the real path, so it is path 0 that makes this one null.
    EXPECT_EQ(jgraphics_image_surface_create_from_file("photo.jpg", 0), nullptr);
    // A folder opens as a file does, then fails its first read.
    fs::create_directories(folder + "/pictures.png");
    EXPECT_EQ(jgraphics_image_surface_create_from_file("pictures.png", path), nullptr);
}

TEST_F(SurfaceFiles, PngResolutionChunkFollowsTheDotsPerInch) {
    t_jsurface *s = ramp(5, 5);
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "72.png", path, 72), 0);
    // A resolution of 0 means no pHYs chunk is written at all.
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "none.png", path, 0), 0);
    const bytes with = file_bytes(folder + "/72.png");
    const std::optional<bytes> phys = png_chunk(with, "pHYs");
    ASSERT_TRUE(phys.has_value());
    ASSERT_EQ(phys->size(), 9u);
    // The chunk counts pixels per metre: 72 / 0.0254 = 2834.6, rounded to 2835. Its 9 bytes are
    // the two 4-byte counts, across and down, and a unit byte.
    EXPECT_EQ(be32(phys->data()), 2835u);
    EXPECT_EQ(be32(phys->data() + 4), 2835u);
    EXPECT_EQ((*phys)[8], 1);  // metre
    EXPECT_FALSE(png_chunk(file_bytes(folder + "/none.png"), "pHYs").has_value());

    // The chunk leaves the file readable, pixels and all.
    t_jsurface *back = from_bytes(with);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(argb(back, 3, 4), argb(s, 3, 4));
    jgraphics_surface_destroy(back);

    EXPECT_EQ(jgraphics_image_surface_writepng(nullptr, "null.png", path, 0), -1);
    console quiet;  // the path layer posts the name it cannot use
    // The scope keeps the address of quiet, so quiet is declared first; locals go in reverse order
    // and the scope ends before the console does.
    core_table_scope scope(&quiet);
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "nosuch/x.png", path, 0), -1);
    jgraphics_surface_destroy(s);
}

// Rewriting a file whose new content cannot all be written (the file-size
// limit is reached half way) keeps the old file and answers -1, leaving no
// partial file beside it.
TEST_F(SurfaceFiles, AWriteFailingHalfWayKeepsTheOldFile) {
    // 5000 bytes fit under the 10000-byte limit set below, and a run of 'o' is no image, so old
    // and new content cannot be confused.
    const bytes old(5000, 'o');
    put_file(folder + "/kept.png", old);
    put_file(folder + "/kept.jpg", old);
    t_jsurface *noisy = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 200);
    // A fixed seed gives the same noise on each run. Noise hardly compresses, which is what pushes
    // the file past the limit. The arithmetic wraps modulo 2^32, and the colours come from the
    // upper three bytes because the lowest bits of such a generator repeat quickly.
    uint32_t seed = 1;
    for (long y = 0; y < 200; y++)
        for (long x = 0; x < 200; x++) {
            seed = seed * 1664525u + 1013904223u;
            jgraphics_image_surface_set_pixel(
                noisy, x, y, t_jrgba{(seed >> 24) / 255.0, ((seed >> 16) & 255) / 255.0, ((seed >> 8) & 255) / 255.0, 1});
        }
    // Twice the limit used below; a PNG that fitted under 10000 bytes would be written whole and
    // the test would prove nothing.
    ASSERT_GT(encoded(noisy, JGRAPHICS_FILEFORMAT_PNG).size(), 20000u);

    const std::set<std::string> before = names_in(folder);
    // The limit is set in a child because it holds for a whole process, and a lowered hard limit
    // cannot be raised again without privilege. The parent keeps its freedom to write and judges
    // the files afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process that passes the limit. Ignored, the write fails
        // with an error instead, and the writer has to handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const long png = jgraphics_image_surface_writepng(noisy, "kept.png", path, 72);
        const long jpeg = jgraphics_image_surface_writejpeg(noisy, "kept.jpg", path);
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent, so test output is not printed twice. The exit code carries the verdict, as gtest
        // checks made in the child would not reach the parent.
        _exit(png == -1 && jpeg == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit status below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write cut short did not answer -1";
    EXPECT_EQ(file_bytes(folder + "/kept.png"), old);
    EXPECT_EQ(file_bytes(folder + "/kept.jpg"), old);
    EXPECT_EQ(names_in(folder), before);  // nothing left beside them

    // Without the limit the same write replaces the file.
    EXPECT_EQ(jgraphics_image_surface_writepng(noisy, "kept.png", path, 72), 0);
    t_jsurface *back = jgraphics_image_surface_create_from_file("kept.png", path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(argb(back, 123, 45), argb(noisy, 123, 45));
    jgraphics_surface_destroy(back);
    jgraphics_surface_destroy(noisy);
}

TEST_F(SurfaceFiles, ResourcesComeFromTheBundleAndNamesCannotLeaveIt) {
    const std::string bundle = folder + "/Thing.bundle";
    fs::create_directories(bundle + "/Contents/Resources/sub");
    t_jsurface *s = ramp(6, 2);
    const bytes png = encoded(s, JGRAPHICS_FILEFORMAT_PNG);
    jgraphics_surface_destroy(s);
    // The same valid PNG goes in three places: directly in the resources folder, in a folder below
    // it and in one above it. A null for the last two therefore comes from the name asked for, not
    // from a missing or unreadable file.
    put_file(bundle + "/Contents/Resources/icon.png", png);
    put_file(bundle + "/Contents/Resources/sub/inner.png", png);
    put_file(bundle + "/Contents/secret.png", png);

    // The extension may be left out.
    for (const char *name : {"icon", "icon.png"}) {
        t_jsurface *r = jgraphics_image_surface_create_from_resource(bundle.c_str(), name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(jgraphics_image_surface_get_width(r), 6);
        jgraphics_surface_destroy(r);
    }
    // sub/inner does lie inside the resources folder and is refused all the same: a name may not
    // pass through folders in either direction.
    for (const char *name : {"../secret", "../secret.png", "sub/inner", "..", "", "missing"})
        EXPECT_EQ(jgraphics_image_surface_create_from_resource(bundle.c_str(), name), nullptr) << name;
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "icon"), nullptr);

    void *data = nullptr;
    unsigned long size = 0;
    // The answer is 0 both here and for the good name below, so it does not tell them apart.
    // Success shows in data and size, and the caller frees the block.
    EXPECT_EQ(jgraphics_get_resource_data(bundle.c_str(), "../secret.png", 0, nullptr, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(jgraphics_get_resource_data(bundle.c_str(), "icon.png", 0, nullptr, &data, &size), 0);
    EXPECT_EQ(size, png.size());
    sysmem_freeptr(data);
}

TEST(Encoding, PngThroughBase64ReadsBackWithTheSamePixels) {
    t_jsurface *s = ramp(7, 5);
    // One fully transparent pixel in an otherwise opaque image, so the comparison below also
    // covers alpha.
    jgraphics_image_surface_set_pixel(s, 2, 2, t_jrgba{0, 0, 0, 0});
    char *text = nullptr;
    long length = 0;
    jgraphics_write_image_surface_to_base64(s, JGRAPHICS_FILEFORMAT_PNG, &text, &length);
    ASSERT_NE(text, nullptr);
    // The length leaves out the terminating zero, and the text is one unbroken line.
    EXPECT_EQ(static_cast<long>(std::strlen(text)), length);
    EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    t_jsurface *back = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(jgraphics_image_surface_get_width(back), 7);
    for (long y = 0; y < 5; y++)
        for (long x = 0; x < 7; x++) EXPECT_EQ(argb(back, x, y), argb(s, x, y)) << x << "," << y;
    sysmem_freeptr(text);
    jgraphics_surface_destroy(back);
    jgraphics_surface_destroy(s);
}

TEST(Encoding, Base64OfNoImageGivesThePlaceholderAndBadTextGivesNull) {
    console heard;
    core_table_scope scope(&heard);
    // Well-formed text that decodes to something other than an image gives a placeholder surface.
    // Text that is not Base64 gives null and posts an error, so the two failures can be told
    // apart.
    const char *random_bytes = "3q2+78r+";  // de ad be ef ca fe
    t_jsurface *placeholder = jgraphics_image_surface_create_from_base64(random_bytes, 8);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(placeholder), 512);
    EXPECT_EQ(jgraphics_image_surface_get_height(placeholder), 512);
    EXPECT_EQ(argb(placeholder, 256, 100), 0xff808080u);  // the grey field
    jgraphics_surface_destroy(placeholder);

    EXPECT_EQ(jgraphics_image_surface_create_from_base64("!!not*base64!!", 14), nullptr);
    EXPECT_TRUE(heard.heard("not Base64"));
    EXPECT_EQ(jgraphics_image_surface_create_from_base64(nullptr, 4), nullptr);
    // The given length decides, not the terminator: good text with length 0 counts as no text.
    EXPECT_EQ(jgraphics_image_surface_create_from_base64("3q2+", 0), nullptr);
}

TEST(Encoding, MemoryWritersGiveBlocksOrAnEmptyOne) {
    t_jsurface *s = ramp(8, 8);
    // A format the writer does not produce gives an empty block, which encoded turns into an empty
    // vector.
    EXPECT_EQ(encoded(s, 2).size(), 0u);
    const bytes jpeg = encoded(s, JGRAPHICS_FILEFORMAT_JPEG);
    ASSERT_GT(jpeg.size(), 2u);
    // ff d8 is the marker that opens a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xff);
    EXPECT_EQ(jpeg[1], 0xd8);
    t_jsurface *back = from_bytes(jpeg);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(back), 8);
    jgraphics_surface_destroy(back);
    const bytes png = encoded(s, JGRAPHICS_FILEFORMAT_PNG);
    EXPECT_FALSE(png_chunk(png, "pHYs").has_value());
    jgraphics_surface_destroy(s);

    // Marker values: the pointer is not read or freed afterwards, and -7 is no length a writer
    // could give, so finding it unchanged shows the call left it alone.
    char *text = reinterpret_cast<char *>(1);
    long length = -7;
    jgraphics_write_image_surface_to_base64(nullptr, 0, &text, &length);
    EXPECT_EQ(length, -7);  // nothing given
}

TEST(OutsideData, ImagesDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
    // The 2 x 2 PNG and the 1 x 1 GIF pass through the same patching with their true sizes. They
    // must load, which shows the refusals come from the declared size and not from the patching.
    // 100000 squared is 10,000,000,000, more than 32 bits can hold, so a product worked in 32 bits
    // would wrap.
    struct Case {
        const char *what;
        bytes data;
        bool loads;
    } cases[] = {
        {"png 2 x 2", png_declaring(2, 2), true},
        {"png 16385 wide", png_declaring(16385, 1), false},
        {"png 16385 high", png_declaring(1, 16385), false},
        {"png 2^28 + pixels", png_declaring(16384, 16385), false},
        {"png 100000 square", png_declaring(100000, 100000), false},
        {"jpeg 16385 wide", jpeg_declaring(16385, 2), false},
        {"jpeg 60000 square", jpeg_declaring(60000, 60000), false},
        {"gif 1 x 1", gif_declaring(1, 1), true},
        {"gif 65535 square", gif_declaring(65535, 65535), false},
        {"gif 0 wide", gif_declaring(0, 5), false},
    };
    for (const Case &c : cases) {
        t_jsurface *s = from_bytes(c.data);
        EXPECT_EQ(s != nullptr, c.loads) << c.what;
        // For the refused cases s is null, so this also calls destroy on null.
        jgraphics_surface_destroy(s);
    }
    t_jsurface *gif = from_bytes(gif_declaring(1, 1));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(argb(gif, 0, 0), 0xffffffffu);
    jgraphics_surface_destroy(gif);
}

TEST(OutsideData, GifsReadWithTheirPaletteInterlacingAndTransparency) {
    const fs::path folder = corpus_folder("image");
    // In index order: black, red, green, blue. The colours differ in each channel, so swapped
    // channels or indices would show.
    const uint32_t palette[] = {0xff000000u, 0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (const char *name : {"plain.gif", "interlaced.gif", "transparent.gif"}) {
        t_jsurface *s = from_bytes(file_bytes((folder / name).string()));
        ASSERT_NE(s, nullptr) << name;
        ASSERT_EQ(jgraphics_image_surface_get_width(s), 6);
        ASSERT_EQ(jgraphics_image_surface_get_height(s), 5);
        const bool transparent = std::string(name) == "transparent.gif";
        for (long y = 0; y < 5; y++)
            for (long x = 0; x < 6; x++) {
                // Neighbouring rows are shifted by one index. Interlaced, five rows are stored in
                // the order 0, 4, 2, 1, 3, so rows left in file order would fail. Pixel (1, 1) has
                // index 2: green in two of the files, fully clear in the transparent one.
                const long index = (x + y) % 4;
                EXPECT_EQ(argb(s, x, y), transparent && index == 2 ? 0u : palette[index]) << name << " " << x << "," << y;
            }
        jgraphics_surface_destroy(s);
    }
}

TEST(OutsideData, DamagedImagesGiveNullOrAnImageNeverACrash) {
    console quiet;  // damaged Base64 posts errors by design
    core_table_scope scope(&quiet);
    t_jsurface *s = ramp(16, 16);
    const bytes samples[] = {encoded(s, JGRAPHICS_FILEFORMAT_PNG), encoded(s, JGRAPHICS_FILEFORMAT_JPEG),
                             gif_declaring(1, 1)};
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
    // A good pointer with size 0 is refused just as a null one is.
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(samples[0].data(), 0), nullptr);
    for (const bytes &sample : samples) {
        // The step grows with the sample, giving at most 40 cuts however long it is. The 35-byte
        // GIF has step 1 and is cut at each length, beginning with the empty prefix.
        for (size_t cut = 0; cut < sample.size(); cut += 1 + sample.size() / 40) {
            const bytes prefix(sample.begin(), sample.begin() + static_cast<long>(cut));
            // image_check answers with text; an empty answer means it found nothing to complain
            // about.
            EXPECT_EQ(qor::fuzz::image_check(prefix.data(), prefix.size()), "");
        }
        for (size_t at = 0; at < sample.size(); at += 1 + sample.size() / 60) {
            // A fresh copy each time, so just one byte is wrong at once. The mask is not zero, so
            // the exclusive or is sure to change that byte.
            bytes damaged = sample;
            damaged[at] ^= 0x5a;
            EXPECT_EQ(qor::fuzz::image_check(damaged.data(), damaged.size()), "");
        }
    }
}

TEST(OutsideData, FuzzCorpusReplays) {
    console quiet;
    core_table_scope scope(&quiet);
    replay_corpus("image", qor::fuzz::image_check);
}

// Caller memory.
int g_released = 0;
// Counts twice: the global shows how often it ran, and the counter behind arg shows that the
// caller's argument was handed through unchanged. The global outlives a test, so the test resets
// it first.
void count_release(void *arg) {
    ++g_released;
    *static_cast<int *>(arg) += 1;
}

TEST(CallerMemory, PremultipliesInPlaceAndReleasesOnceAtTheLastReference) {
    // Memory order blue, green, red, alpha.
    unsigned char pixels[2 * 2 * 4] = {50, 100, 200, 128, 50, 100, 200, 0, 50, 100, 200, 255, 9, 9, 9, 9};
    int released = 0;
    g_released = 0;
    t_jsurface *s = jgraphics_image_surface_create_for_data_premult(pixels, JGRAPHICS_FORMAT_ARGB32, 2, 2, 8,
                                                                    count_release, &released);
    ASSERT_NE(s, nullptr);
    // Each colour is multiplied by alpha / 255: 200 * 128 / 255 = 100.4 gives 100, and 50 gives
    // 25. Alpha 0 clears the colour and 255 leaves it. These 12 bytes cover three pixels; the
    // fourth is not compared.
    const unsigned char expected[] = {25, 50, 100, 128, 0, 0, 0, 0, 50, 100, 200, 255};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof expected), 0);

    // The surface draws into the caller's memory.
    jgraphics_image_surface_set_pixel(s, 1, 1, t_jrgba{1, 0, 0, 1});
    // Pixel (1, 1) starts at 1 * 8 + 1 * 4 = 12 with blue, so its red is at 14.
    EXPECT_EQ(pixels[14], 255);
    EXPECT_EQ(pixels[12], 0);

    // The context and the pattern each keep the surface alive. Destroying the surface and then the
    // context must not release the memory; the pattern holds the last reference, and the callback
    // runs once when it goes.
    t_jgraphics *g = jgraphics_create(s);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_surface_destroy(s);
    jgraphics_destroy(g);
    EXPECT_EQ(released, 0);
    jgraphics_pattern_destroy(p);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(g_released, 1);

    // Two pixels of 4 bytes need rows of 8 bytes, and 4 are given.
    EXPECT_EQ(jgraphics_image_surface_create_for_data(pixels, JGRAPHICS_FORMAT_ARGB32, 2, 2, 4, nullptr, nullptr),
              nullptr);  // rows shorter than the width
    EXPECT_EQ(jgraphics_image_surface_create_for_data(nullptr, JGRAPHICS_FORMAT_ARGB32, 2, 2, 8, nullptr, nullptr),
              nullptr);
}

TEST(Pixels, ScrollMovesTheAreaAndAnswersTheUncoveredPart) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 100);
    // Red holds the row number, so a pixel tells which row it came from.
    for (long y = 0; y < 100; y++)
        for (long x = 0; x < 100; x++) jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{y / 255.0, 0, 0, 1});
    t_jpath *uncovered = nullptr;
    jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 0, 10, &uncovered);
    // Moved down by 10, row 10 shows old row 0 and row 50 shows old row 40.
    EXPECT_EQ(argb(s, 5, 10), 0xff000000u);
    EXPECT_EQ(argb(s, 5, 50), 0xff000000u | (40u << 16));
    ASSERT_NE(uncovered, nullptr);

    // The path covers exactly the top 10 rows.
    t_jsurface *mask = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 100);
    // The path is checked by filling it on a blank surface and counting what was painted: 10 rows
    // of 100 pixels make 1000, with nothing below them.
    t_jgraphics *g = jgraphics_create(mask);
    jgraphics_append_path(g, uncovered);
    jgraphics_fill(g);
    long covered = 0, outside = 0;
    for (long y = 0; y < 100; y++)
        for (long x = 0; x < 100; x++) {
            // (The toolkit leaves 253 of 255 along the image's right edge.)
            const bool on = pixel(mask, x, y).alpha > 0.5;
            covered += on && y < 10;
            outside += on && y >= 10;
        }
    EXPECT_EQ(covered, 1000);
    EXPECT_EQ(outside, 0);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(mask);
    // The path was handed to the caller, who has to destroy it.
    jgraphics_path_destroy(uncovered);
    jgraphics_surface_destroy(s);
}

TEST(Pixels, LocksGiveTheAreaInsideTheImageOnly) {
    t_jsurface *s = ramp(10, 10);
    long line = 0, step = 0;
    // The pointer is to the first pixel of the area, not of the image, so p[2] is the red of (2,
    // 3). The line step spans the whole image row, at least 10 * 4 = 40 bytes, and may include
    // padding; use it, not the area's width, to move down a row.
    unsigned char *p = jgraphics_image_surface_lockpixels(s, 2, 3, 4, 4, &line, &step);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(step, 4);
    EXPECT_GE(line, 40);
    EXPECT_EQ(p[2], 2);  // red of (2, 3)
    EXPECT_EQ(p[1], 3);  // green
    p[2] = 99;
    // Taken without unlocking p first; a lock still held would make this one null. p is not used
    // again from here on.
    unsigned char *again = jgraphics_image_surface_lockpixels_readonly(s, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(again, nullptr);  // the first lock is freed
    jgraphics_image_surface_unlockpixels_readonly(s, again);
    EXPECT_EQ(argb(s, 2, 3) >> 16 & 255, 99u);

    // An area that sticks out is refused whole, not clipped: 8 + 4 = 12 passes the width of 10. A
    // negative origin, an empty width and a width of 11 are refused too.
    const long outside[][4] = {{8, 8, 4, 4}, {-1, 0, 2, 2}, {0, 0, 0, 5}, {0, 0, 11, 1}};
    for (const auto &a : outside)
        EXPECT_EQ(jgraphics_image_surface_lockpixels(s, a[0], a[1], a[2], a[3], nullptr, nullptr), nullptr);
    EXPECT_EQ(jgraphics_image_surface_lockpixels(nullptr, 0, 0, 1, 1, nullptr, nullptr), nullptr);

    // Clears columns 0 to 4, so (4, 9) is the last cleared pixel of its row and (5, 9) keeps its
    // colour.
    jgraphics_image_surface_clear(s, 0, 0, 5, 10);
    EXPECT_EQ(argb(s, 4, 9), 0u);
    EXPECT_NE(argb(s, 5, 9), 0u);
    jgraphics_surface_destroy(s);
}

}  // namespace
