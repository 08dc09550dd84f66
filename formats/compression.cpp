// Compressed JSON text: a zlib stream (level 9, JUCE's streams) written in
// JUCE's memory-block text form ("<bytes>." and six bits a character), alone
// on one line (headless) or cut into lines between marker lines (framed).
//
// Decoding trusts nothing in the text: the stated byte count is bounded by
// what the characters carry, and the decompressed text by
// kCompressionInflateLimit. The result is 0 only for a whole zlib stream
// (header and checksum verified); otherwise the handle still holds what the
// decompressor gave, so a caller may show it.
#include "formats/compression.h"

#include <juce_core/juce_core.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "qor/qor_core.h"
#include "qor/qor_memory.h"

namespace {

using qor::formats::kCompressionInflateLimit;

constexpr char kHeader[] = "<pre><code>";
constexpr char kBeginMarker[] = "----------begin_qor5_patcher----------";
constexpr char kEndMarker[] = "-----------end_qor5_patcher-----------";
constexpr char kFooter[] = "</code></pre>";
constexpr long kHeaderLength = sizeof kHeader - 1;
constexpr long kMarkerLength = sizeof kBeginMarker - 1;
constexpr long kFooterLength = sizeof kFooter - 1;
static_assert(kMarkerLength == 38 && sizeof kEndMarker - 1 == kMarkerLength);
constexpr long kLineLength = 60;
constexpr char kLineEnd = '\r';

// A stated byte count is never taken beyond this (it fits JUCE's int parse).
constexpr unsigned long long kBlockLimit = 1ULL << 30;

// The characters of the text form: digits, letters, "." and "+".
constexpr std::array<bool, 256> make_alphabet() {
    std::array<bool, 256> a{};
    for (int c = '0'; c <= '9'; ++c) a[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) a[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) a[c] = true;
    a['.'] = true;
    a['+'] = true;
    return a;
}
constexpr std::array<bool, 256> kAlphabet = make_alphabet();

bool marker_at(const char *p, const char *end, const char *marker) {
    return end - p >= kMarkerLength && std::memcmp(p, marker, kMarkerLength) == 0;
}

// The first begin marker before any zero byte, or null.
// Every pasted text is asked this, however large: the library's searches
// run over it, not a loop byte by byte.
const char *find_begin_marker(const char *text, long length) {
    const std::size_t before_zero = strnlen(text, static_cast<std::size_t>(length));
    return static_cast<const char *>(memmem(text, before_zero, kBeginMarker, kMarkerLength));
}

// The alphabet characters from p on, up to the end marker, a zero byte or end;
// line ends, indentation and tags fall out.
std::string collect_text(const char *p, const char *end) {
    std::string out;
    out.reserve(static_cast<std::size_t>(end - p));
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (kAlphabet[c])
            out.push_back(static_cast<char>(c));
        else if (c == 0 || (c == '-' && marker_at(p, end, kEndMarker)))
            break;
    }
    return out;
}

// Gives the handle exactly `used` bytes of text and a terminator.
bool terminate_handle(t_handle h, long used) {
    if (sysmem_resizehandle(h, used + 1) != 0) return false;
    (*h)[used] = 0;
    return true;
}

void empty_handle(t_handle h) {
    if (!terminate_handle(h, 0) && sysmem_handlesize(h) > 0) (*h)[0] = 0;
}

// Replaces the stated byte count before the first "." by one the characters
// after it can fill: a count beyond them (or beyond kBlockLimit) would only
// make JUCE allocate zeros, and one of more digits than an int holds would
// overflow its parse. Leading digits count, as JUCE reads them. False
// without a ".".
bool bound_stated_size(std::string &text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    unsigned long long stated = 0;
    for (std::size_t i = 0; i < dot && text[i] >= '0' && text[i] <= '9'; ++i)
        stated = std::min(stated * 10 + static_cast<unsigned>(text[i] - '0'), kBlockLimit);
    const unsigned long long carried = (static_cast<unsigned long long>(text.size() - dot - 1) * 6) / 8;
    text.replace(0, dot, std::to_string(std::min({stated, carried, kBlockLimit})));
    return true;
}

// A whole zlib stream: a valid header, and the Adler-32 of what came out in
// its last four bytes (inflate checks it before it reports the end).
bool whole_stream(const juce::MemoryBlock &block, uLong adler) {
    const auto *b = static_cast<const unsigned char *>(block.getData());
    const std::size_t n = block.getSize();
    if (n < 6) return false;
    if ((b[0] & 0x0F) != Z_DEFLATED || ((b[0] << 8) | b[1]) % 31 != 0) return false;
    const uLong trailer = (uLong{b[n - 4]} << 24) | (uLong{b[n - 3]} << 16) | (uLong{b[n - 2]} << 8) | b[n - 1];
    return trailer == adler;
}

// Reads the text form and inflates it into the handle.
t_qor_err decode_text(std::string text, t_handle h, const char *who, bool report, long limit) {
    juce::MemoryBlock block;
    if (bound_stated_size(text)) block.fromBase64Encoding(juce::StringRef(text.c_str()));
    text = std::string();  // the inflated text may be large: drop this first

    long used = 0;
    long capacity = static_cast<long>(std::min<unsigned long long>(
        static_cast<unsigned long long>(limit) + 1, std::max<unsigned long long>(32768, block.getSize() * 4 + 1024)));
    if (sysmem_resizehandle(h, capacity) != 0) {
        object_error(nullptr, "%s: out of memory", who);
        empty_handle(h);
        return -1;
    }
    uLong adler = adler32(0L, Z_NULL, 0);
    bool too_large = false;
    if (block.getSize() > 0) {
        juce::MemoryInputStream source(block, false);
        juce::GZIPDecompressorInputStream inflater(&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        for (;;) {
            if (capacity - used < 1024 && capacity <= limit) {
                const long grown = std::min(limit + 1, std::max(capacity * 2, capacity + 32768));
                if (sysmem_resizehandle(h, grown) != 0) {
                    object_error(nullptr, "%s: out of memory", who);
                    empty_handle(h);
                    return -1;
                }
                capacity = grown;
            }
            const long room = std::min<long>(capacity - used, INT_MAX);
            if (room <= 0) break;
            const int got = inflater.read(*h + used, static_cast<int>(room));
            if (got <= 0) break;
            adler = adler32(adler, reinterpret_cast<const Bytef *>(*h + used), static_cast<uInt>(got));
            used += got;
            if (used > limit) {
                too_large = true;
                break;
            }
        }
    }
    if (too_large) {
        object_error(nullptr, "%s: the decompressed text is larger than %ld bytes", who, limit);
        empty_handle(h);
        return -1;
    }
    if (!terminate_handle(h, used)) {
        object_error(nullptr, "%s: out of memory", who);
        empty_handle(h);
        return -1;
    }
    if (!whole_stream(block, adler)) {
        if (report) object_error(nullptr, "%s: the compressed text is damaged or incomplete", who);
        return -1;
    }
    return 0;
}

// The text form of the compressed bytes, or false when it cannot be made.
bool compress_to_text(const char *text, long length, juce::String &out) {
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream sink(block, false);
        juce::GZIPCompressorOutputStream deflater(sink, 9);
        if (length > 0 && !deflater.write(text, static_cast<std::size_t>(length))) return false;
        deflater.flush();
    }
    // The text form states its count as an unsigned int.
    if (block.getSize() == 0 || block.getSize() > UINT_MAX) return false;
    out = block.toBase64Encoding();
    return true;
}

// Compresses and encodes; on failure posts that `caller` could not compress.
bool encode_text(const char *text, long length, juce::String &out, const char *caller) {
    if (!compress_to_text(text, length, out)) {
        object_error(nullptr, "%s: the text could not be compressed", caller);
        return false;
    }
    return true;
}

bool bad_arguments(const char *text, long length, t_handle h) {
    return !h || length < 0 || (!text && length > 0);
}

}  // namespace

namespace qor::formats {

t_qor_err compression_decompress_limited(const char *text, long length, t_handle h, bool framed, long limit) {
    if (!h || !text || length < 0 || limit < 0) return -2;
    limit = std::min(limit, LONG_MAX - 1);
    if (!framed)
        return decode_text(collect_text(text, text + length), h, "compression_decompressjson_headless", false, limit);
    const char *marker = find_begin_marker(text, length);
    if (!marker) return -1;
    return decode_text(collect_text(marker + kMarkerLength, text + length), h, "compression_decompressjson", true, limit);
}

}  // namespace qor::formats

extern "C" {

t_qor_err compression_compressjson_headless(const char *text, long length, t_handle h) {
    if (bad_arguments(text, length, h)) return -2;
    juce::String encoded;
    if (!encode_text(text, length, encoded, "compression_compressjson_headless")) return -1;
    const long n = static_cast<long>(encoded.getNumBytesAsUTF8());
    if (sysmem_resizehandle(h, n + 1) != 0) return -1;
    std::memcpy(*h, encoded.toRawUTF8(), static_cast<std::size_t>(n));
    (*h)[n] = 0;
    return 0;
}

t_qor_err compression_compressjson(const char *text, long length, t_handle h) {
    if (bad_arguments(text, length, h)) return -2;
    juce::String encoded;
    if (!encode_text(text, length, encoded, "compression_compressjson")) return -1;
    const char *data = encoded.toRawUTF8();
    const long n = static_cast<long>(encoded.getNumBytesAsUTF8());
    const long lines = (n + kLineLength - 1) / kLineLength;
    const long size = (kHeaderLength + 1) + (kMarkerLength + 1) + n + lines + (kMarkerLength + 1) + (kFooterLength + 1);
    if (sysmem_resizehandle(h, size + 1) != 0) return -1;
    char *out = *h;
    auto put_line = [&out](const char *s, long len) {
        std::memcpy(out, s, static_cast<std::size_t>(len));
        out += len;
        *out++ = kLineEnd;
    };
    put_line(kHeader, kHeaderLength);
    put_line(kBeginMarker, kMarkerLength);
    for (long at = 0; at < n; at += kLineLength) put_line(data + at, std::min(kLineLength, n - at));
    put_line(kEndMarker, kMarkerLength);
    put_line(kFooter, kFooterLength);
    *out = 0;
    return 0;
}

t_qor_err compression_decompressjson(const char *text, long length, t_handle h) {
    return qor::formats::compression_decompress_limited(text, length, h, true, kCompressionInflateLimit);
}

t_qor_err compression_decompressjson_headless(const char *text, long length, t_handle h) {
    return qor::formats::compression_decompress_limited(text, length, h, false, kCompressionInflateLimit);
}

long compression_istextcompressedjson(const char *text, long length) {
    if (!text || length <= 0) return 0;
    return find_begin_marker(text, length) ? 1 : 0;
}

}  // extern "C"
