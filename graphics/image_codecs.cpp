// Image bytes in and out. PNG and JPEG are read through libpng and libjpeg
// directly, with their errors caught, GIF by a reader of its own; each
// image's declared size is checked before a pixel is allocated. Writing uses
// the toolkit's encoders; a PNG can carry its resolution.
#include "graphics/image_codecs.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "qor/qor.h"

#include <csetjmp>
#include <cstring>
#include <vector>

namespace qor::graphics {

bool image_size_allowed(long width, long height) {
    return width > 0 && height > 0 && width <= JGRAPHICS_MAX_IMAGE_SIDE && height <= JGRAPHICS_MAX_IMAGE_SIDE &&
           width * height <= JGRAPHICS_MAX_IMAGE_PIXELS;
}

bool picture_size_allowed(object *owner, double width, double height) {
    // Sides are tested before they are made whole numbers: a side past what
    // a long holds is one too.
    if (width <= JGRAPHICS_MAX_IMAGE_SIDE && height <= JGRAPHICS_MAX_IMAGE_SIDE &&
        image_size_allowed(static_cast<long>(width), static_cast<long>(height)))
        return true;
    object_error(owner, "a picture of %.0f by %.0f pixels is too large to make (at most %d on a side, %ld in all)",
                 width, height, JGRAPHICS_MAX_IMAGE_SIDE, static_cast<long>(JGRAPHICS_MAX_IMAGE_PIXELS));
    return false;
}

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void put_big_endian32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Straight alpha to the toolkit's premultiplied pixels, in place.
void premultiply_rows(const juce::Image::BitmapData &bitmap) {
    for (int y = 0; y < bitmap.height; y++) {
        uint8_t *p = bitmap.getLinePointer(y);
        for (int x = 0; x < bitmap.width; x++, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
}

juce::Image decode_png(const uint8_t *data, size_t size) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) return {};
    if (!image_size_allowed(static_cast<long>(png.width), static_cast<long>(png.height))) {
        png_image_free(&png);
        return {};
    }
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;  // the toolkit's byte order
    juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int>(png.width),
                      static_cast<int>(png.height), false);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    if (!png_image_finish_read(&png, nullptr, bitmap.data, bitmap.lineStride, nullptr)) {
        png_image_free(&png);
        return {};
    }
    if (alpha) premultiply_rows(bitmap);
    return image;
}

// libjpeg's errors end in a jump back to the decoder; its messages are
// dropped.
struct jpeg_failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<jpeg_failure *>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr) {}

// Progressive files can hold any number of scans, each a pass over the
// whole image; past this many the file is treated as damaged.
constexpr int kMaxJpegScans = 256;
void jpeg_progress(j_common_ptr info) {
    auto *d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxJpegScans) jpeg_fail(info);
}

// One decompression with its error jump. The jump returns to the phase
// that armed it; those hold no objects with destructors, so a jump skips
// nothing.
struct jpeg_decoder {
    jpeg_decompress_struct info;
    jpeg_failure failure;
    jpeg_progress_mgr progress;

    jpeg_decoder() {
        std::memset(&progress, 0, sizeof progress);
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = jpeg_fail;
        failure.manager.output_message = jpeg_quiet;
        progress.progress_monitor = jpeg_progress;
        jpeg_create_decompress(&info);
        info.progress = &progress;
        // A progressive file keeps every coefficient of the image; beyond
        // this the file is refused rather than the memory taken.
        info.mem->max_memory_to_use = 1L << 30;
    }
    ~jpeg_decoder() { jpeg_destroy_decompress(&info); }
    jpeg_decoder(const jpeg_decoder &) = delete;
    jpeg_decoder &operator=(const jpeg_decoder &) = delete;

    // Reads the header; the output size is then known.
    bool header(const uint8_t *data, size_t size) {
        if (setjmp(failure.jump)) return false;
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
        info.out_color_space = JCS_EXT_BGR;  // the toolkit's byte order
        jpeg_calc_output_dimensions(&info);
        return true;
    }

    // Decodes every row into the pixels.
    bool rows(uint8_t *pixels, int line_stride) {
        if (setjmp(failure.jump)) return false;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(line_stride);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        return true;
    }
};

juce::Image decode_jpeg(const uint8_t *data, size_t size) {
    jpeg_decoder decoder;
    if (!decoder.header(data, size)) return {};
    const long width = decoder.info.output_width, height = decoder.info.output_height;
    if (!image_size_allowed(width, height)) return {};
    juce::Image image(juce::Image::RGB, static_cast<int>(width), static_cast<int>(height), false);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    if (!decoder.rows(bitmap.data, bitmap.lineStride)) return {};
    return image;
}

// GIF: the first image of the file, with its palette (local or global) and
// the transparent index of a graphic control extension before it, as the
// toolkit's reader would give it; read here because that reader trusts the
// file's code sizes and indices.
class gif_reader {
public:
    gif_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    juce::Image read() {
        if (size_ < 13 || (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0))
            return {};
        if (little16(6) == 0 || little16(8) == 0) return {};
        at_ = 13;
        if (data_[10] & 0x80) palette_ = read_palette(data_[10]);
        int transparent = -1;
        for (int b; (b = byte()) >= 0 && b != ';';) {
            if (b == '!') {
                const int label = byte();
                if (label < 0) return {};
                bool first = true;
                for (int n; (n = byte()) > 0; first = false) {
                    if (label == 0xf9 && first && n >= 4 && at_ + 4 <= size_)
                        transparent = (data_[at_] & 1) ? data_[at_ + 3] : -1;
                    if (!skip(static_cast<size_t>(n))) return {};
                }
                continue;
            }
            if (b != ',') continue;
            if (size_ - at_ < 9) return {};
            const long width = little16(at_ + 4), height = little16(at_ + 6);
            const int flags = data_[at_ + 8];
            at_ += 9;
            if (!image_size_allowed(width, height)) return {};
            if (flags & 0x80) palette_ = read_palette(flags);
            return decode(static_cast<int>(width), static_cast<int>(height), (flags & 0x40) != 0, transparent);
        }
        return {};
    }

private:
    int byte() { return at_ < size_ ? data_[at_++] : -1; }
    bool skip(size_t n) {
        if (size_ - at_ < n) return false;
        at_ += n;
        return true;
    }
    long little16(size_t at) const { return data_[at] | (data_[at + 1] << 8); }

    std::vector<juce::PixelARGB> read_palette(int flags) {
        std::vector<juce::PixelARGB> palette;
        const size_t count = 2u << (flags & 7);
        for (size_t i = 0; i < count && at_ + 3 <= size_; i++, at_ += 3)
            palette.emplace_back(0xff, data_[at_], data_[at_ + 1], data_[at_ + 2]);
        at_ = std::min(size_, at_ + 3 * (count - palette.size()));
        return palette;
    }

    juce::Image decode(int width, int height, bool interlaced, int transparent) {
        const int min_size = byte();
        if (min_size < 2 || min_size > 8) return {};
        std::vector<uint8_t> codes;  // the image's data blocks joined
        for (int n; (n = byte()) > 0;) {
            const size_t take = std::min(static_cast<size_t>(n), size_ - at_);
            codes.insert(codes.end(), data_ + at_, data_ + at_ + take);
            at_ += take;
        }
        const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::vector<uint8_t> indices;
        indices.reserve(total);
        lzw(codes, min_size, total, indices);
        if (indices.empty()) return {};

        juce::Image image(transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        int pass = 0, y = 0, step = interlaced ? 8 : 1;
        for (size_t row = 0; row * static_cast<size_t>(width) < indices.size(); row++) {
            if (y >= height) break;
            uint8_t *p = bitmap.getLinePointer(y);
            for (int x = 0; x < width; x++, p += bitmap.pixelStride) {
                const size_t i = row * static_cast<size_t>(width) + static_cast<size_t>(x);
                if (i >= indices.size()) break;
                const int index = indices[i];
                juce::PixelARGB colour(0xff, 0, 0, 0);
                if (index == transparent)
                    colour = juce::PixelARGB(0, 0, 0, 0);
                else if (static_cast<size_t>(index) < palette_.size())
                    colour = palette_[static_cast<size_t>(index)];
                if (transparent >= 0)
                    reinterpret_cast<juce::PixelARGB *>(p)->set(colour);
                else
                    reinterpret_cast<juce::PixelRGB *>(p)->set(colour);
            }
            y += step;
            while (interlaced && y >= height && pass < 3) {
                static constexpr int starts[] = {4, 2, 1}, steps[] = {8, 4, 2};
                y = starts[pass];
                step = steps[pass];
                pass++;
            }
        }
        return image;
    }

    // Variable-length LZW codes to at most total indices.
    static void lzw(const std::vector<uint8_t> &codes, int min_size, size_t total, std::vector<uint8_t> &out) {
        constexpr int kMaxCodes = 4096;
        std::vector<uint16_t> prefix(kMaxCodes);
        std::vector<uint8_t> suffix(kMaxCodes), stack(kMaxCodes + 1);
        const int clear = 1 << min_size, end = clear + 1;
        int size = min_size + 1, next = clear + 2, previous = -1;
        uint8_t first = 0;
        size_t bit = 0;
        const size_t bits = codes.size() * 8;
        while (out.size() < total && bit + static_cast<size_t>(size) <= bits) {
            int code = 0;
            for (int k = 0; k < size; k++, bit++) code |= ((codes[bit >> 3] >> (bit & 7)) & 1) << k;
            if (code == clear) {
                size = min_size + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            if (code == end) break;
            if (previous < 0) {
                if (code >= clear) break;
                first = static_cast<uint8_t>(code);
                out.push_back(first);
                previous = code;
                continue;
            }
            if (code > next) break;
            size_t depth = 0;
            int walk = code;
            if (code == next) {
                stack[depth++] = first;
                walk = previous;
            }
            while (walk >= clear) {  // each entry's prefix is an earlier code
                stack[depth++] = suffix[static_cast<size_t>(walk)];
                walk = prefix[static_cast<size_t>(walk)];
            }
            first = static_cast<uint8_t>(walk);
            stack[depth++] = first;
            while (depth > 0 && out.size() < total) out.push_back(stack[--depth]);
            if (next < kMaxCodes) {
                prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
                suffix[static_cast<size_t>(next)] = first;
                if (++next == (1 << size) && size < 12) size++;
            }
            previous = code;
        }
    }

    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
    std::vector<juce::PixelARGB> palette_;
};

}  // namespace

juce::Image decode_image(const void *bytes, size_t size) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    if (!data || size == 0) return {};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return decode_png(data, size);
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decode_jpeg(data, size);
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) return gif_reader(data, size).read();
    return {};
}

bool encode_png(const juce::Image &image, long dpi, juce::MemoryBlock &out) {
    {
        // The stream trims the block to what it wrote when it goes.
        juce::MemoryOutputStream stream(out, false);
        if (!juce::PNGImageFormat().writeImageToStream(image, stream)) return false;
    }
    if (dpi <= 0) return true;
    // The resolution goes right after the header chunk (signature 8 bytes,
    // then IHDR: length, type, 13 bytes, CRC).
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    if (out.getSize() < kAfterHeader) return false;
    const auto per_metre = static_cast<uint32_t>(std::lround(static_cast<double>(dpi) * 39.3700787));
    uint8_t chunk[4 + 4 + 9 + 4];
    put_big_endian32(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    put_big_endian32(chunk + 8, per_metre);
    put_big_endian32(chunk + 12, per_metre);
    chunk[16] = 1;  // unit: metre
    put_big_endian32(chunk + 17, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 9)));
    out.insert(chunk, sizeof chunk, kAfterHeader);
    return true;
}

bool encode_jpeg(const juce::Image &image, float quality, juce::MemoryBlock &out) {
    juce::MemoryOutputStream stream(out, false);
    juce::JPEGImageFormat format;
    format.setQuality(quality);
    const juce::Image rgb = image.hasAlphaChannel() ? image.convertedToFormat(juce::Image::RGB) : image;
    const bool ok = format.writeImageToStream(rgb, stream);
    stream.flush();  // trims the block to what was written
    return ok;
}

void register_picture_formats() {
    // The type codes are those of the image type table and of the kernel's
    // content sniffers ("JPEG", "GIFf"), so a typed search finds them.
    struct row {
        const char *suffix, *type, *description, *kind;
    };
    static const row rows[] = {
        {".png", "PNG ", "PNG image", "imagefile"},   {".jpg", "JPEG", "JPEG image", "imagefile"},
        {".jpeg", "JPEG", "JPEG image", "imagefile"}, {".gif", "GIFf", "GIF image", "imagefile"},
        {".svg", "svg ", "SVG image", "vectorimagefile"},
    };
    for (const row &r : rows)
        fileformat_add(gensym(r.suffix), gensym(r.type), 0, gensym(r.description), gensym(r.kind));
}

}  // namespace qor::graphics
