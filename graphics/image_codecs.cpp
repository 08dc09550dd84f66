// Image bytes in and out. PNG and JPEG are read through libpng and libjpeg
// directly, with their errors caught, GIF through the toolkit's reader; each
// image's declared size is checked before a pixel is allocated. Writing uses
// the toolkit's encoders; a PNG can carry its resolution.
#include "graphics/image_codecs.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace qor::graphics {

bool image_size_allowed(long width, long height) {
    return width > 0 && height > 0 && width <= JGRAPHICS_MAX_IMAGE_SIDE && height <= JGRAPHICS_MAX_IMAGE_SIDE &&
           width * height <= JGRAPHICS_MAX_IMAGE_PIXELS;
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

juce::Image decode_jpeg(const uint8_t *data, size_t size) {
    juce::Image image;  // before the jump target: a jump back destroys nothing
    jpeg_decompress_struct info;
    jpeg_failure failure;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_fail;
    failure.manager.output_message = jpeg_quiet;
    progress.progress_monitor = jpeg_progress;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !image_size_allowed(static_cast<long>(info.image_width), static_cast<long>(info.image_height))) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    info.out_color_space = JCS_EXT_BGR;  // the toolkit's byte order
    jpeg_start_decompress(&info);
    image = juce::Image(juce::Image::RGB, static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                        false);
    {
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = bitmap.getLinePointer(static_cast<int>(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// The size of the first image of a GIF as the toolkit's reader will find
// it: the same walk over the screen descriptor, palette and extension
// blocks. False when the reader would find no image.
bool gif_image_size(const uint8_t *data, size_t size, long &width, long &height) {
    size_t at = 0;
    auto take = [&](size_t n) {
        const size_t got = std::min(n, size - at);
        at += got;
        return got == n;
    };
    auto byte = [&](int &b) {
        if (at >= size) return false;
        b = data[at++];
        return true;
    };
    if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
    if (data[6] + data[7] == 0 || data[8] + data[9] == 0) return false;
    at = 10;
    const int flags = data[10];
    at = 13;
    if (flags & 0x80) take(3u * (2u << (flags & 7)));
    int b = 0;
    while (byte(b) && b != ';') {
        if (b == '!') {
            int type = 0;
            if (!byte(type)) return false;
            int n = 0;
            if (type == 0xf9) {
                if (!byte(n)) continue;
                if (n != 0 && !take(static_cast<size_t>(n))) continue;
            }
            bool ok = true;
            do {
                if (!byte(n) || (n != 0 && !take(static_cast<size_t>(n)))) ok = false;
            } while (ok && n > 0);
            if (!ok) return false;
            continue;
        }
        if (b != ',') continue;
        if (size - at < 9) return false;
        width = data[at + 4] | (data[at + 5] << 8);
        height = data[at + 6] | (data[at + 7] << 8);
        return true;
    }
    return false;
}

juce::Image decode_gif(const uint8_t *data, size_t size) {
    long width = 0, height = 0;
    if (!gif_image_size(data, size, width, height) || !image_size_allowed(width, height)) return {};
    juce::MemoryInputStream in(data, size, false);
    return juce::GIFImageFormat().decodeImage(in);
}

}  // namespace

juce::Image decode_image(const void *bytes, size_t size) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    if (!data || size == 0) return {};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return decode_png(data, size);
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decode_jpeg(data, size);
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) return decode_gif(data, size);
    return {};
}

bool encode_png(const juce::Image &image, long dpi, juce::MemoryBlock &out) {
    juce::MemoryOutputStream stream(out, false);
    if (!juce::PNGImageFormat().writeImageToStream(image, stream)) return false;
    stream.flush();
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
    stream.flush();
    return ok;
}

}  // namespace qor::graphics
