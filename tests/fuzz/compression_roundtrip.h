// The compressed-text checks shared by the fuzz target and the corpus replay
// test.
//
// The first byte of the input chooses what the rest is:
//   mode % 3 == 0: text handed to both decoders as it is;
//   mode % 3 == 1: bytes written in the text form with their true count, so
//                  that the decompressor sees arbitrary zlib data;
//   mode % 3 == 2: the same with a stated count taken from the next four
//                  bytes (any value, however wrong).
// Bit 7 of the mode frames that text (marker lines around it) before decoding.
//
// What must hold, for any input:
//   - neither decoder reads or writes outside its input and handle, both leave
//     the handle zero-terminated, and a result 0 is only given for text that
//     compresses back to what was decoded;
//   - without a begin marker the framed decoder gives -1 and leaves the
//     handle alone, and the recogniser says 0;
//   - the rest (all of the input after the mode byte) compressed in either
//     form decompresses to exactly those bytes, and its framed form is
//     recognised.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "formats/compression.h"
#include "qor/qor.h"

namespace qor::fuzz {

struct owned_handle {
    t_handle h = sysmem_newhandle(0);
    owned_handle() = default;
    owned_handle(const owned_handle &) = delete;
    owned_handle &operator=(const owned_handle &) = delete;
    ~owned_handle() { sysmem_freehandle(h); }
    long size() const { return sysmem_handlesize(h); }
    // The text before the terminator.
    std::string text() const { return size() > 0 ? std::string(*h, static_cast<std::size_t>(size() - 1)) : std::string(); }
    bool terminated() const { return size() > 0 && (*h)[size() - 1] == 0; }
};

inline std::string text_form(const std::uint8_t *bytes, std::size_t n) {
    juce::MemoryBlock block(bytes, n);
    return block.toBase64Encoding().toStdString();
}

inline std::string framed(const std::string &body) {
    return "<pre><code>\r----------begin_qor5_patcher----------\r" + body +
           "\r-----------end_qor5_patcher-----------\r</code></pre>\r";
}

// Empty when the decoder behaved, else what went wrong. `name` is for messages.
using decoder = t_qor_err (*)(const char *, long, t_handle);

inline std::string check_decoder(decoder decode, const char *name, const std::string &text) {
    owned_handle out;
    const long before = out.size();
    const t_qor_err r = decode(text.data(), static_cast<long>(text.size()), out.h);
    if (r != 0 && r != -1) return std::string(name) + " gave " + std::to_string(r);
    if (r == -1 && out.size() == before && decode == compression_decompressjson) return {};  // no begin marker
    if (!out.terminated()) return std::string(name) + " left the handle unterminated";
    if (r != 0) return {};
    // A whole stream: compressing what came out and decoding again gives it back.
    const std::string decoded = out.text();
    owned_handle again, back;
    if (compression_compressjson_headless(decoded.data(), static_cast<long>(decoded.size()), again.h) != 0)
        return std::string(name) + ": recompressing failed";
    if (compression_decompressjson_headless(*again.h, again.size() - 1, back.h) != 0 || back.text() != decoded)
        return std::string(name) + ": what it decoded does not come back";
    return {};
}

inline std::string roundtrip(decoder decode, t_qor_err (*encode)(const char *, long, t_handle), const char *name,
                             const std::string &bytes) {
    owned_handle packed, unpacked;
    if (encode(bytes.data(), static_cast<long>(bytes.size()), packed.h) != 0) return std::string(name) + ": compressing failed";
    if (!packed.terminated()) return std::string(name) + ": compressed text unterminated";
    const std::string text = packed.text();
    if (text.find('\0') != std::string::npos) return std::string(name) + ": compressed text holds a zero byte";
    if (decode(text.data(), static_cast<long>(text.size()), unpacked.h) != 0) return std::string(name) + ": decoding failed";
    if (unpacked.size() != static_cast<long>(bytes.size()) + 1 || !unpacked.terminated() || unpacked.text() != bytes)
        return std::string(name) + ": the bytes did not come back";
    if (decode == compression_decompressjson && compression_istextcompressedjson(text.data(), static_cast<long>(text.size())) != 1)
        return std::string(name) + ": framed text not recognised";
    return {};
}

inline std::string compression_roundtrip(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return {};
    const unsigned mode = data[0];
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);

    std::string text;
    switch (mode % 3) {
        case 0: text = rest; break;
        case 1: text = text_form(data + 1, size - 1); break;
        default: {
            std::uint32_t stated = 0;
            const std::size_t k = std::min<std::size_t>(4, size - 1);
            std::memcpy(&stated, data + 1, k);
            const std::string form = text_form(data + 1 + k, size - 1 - k);
            text = std::to_string(stated) + form.substr(form.find('.'));
            break;
        }
    }
    if (mode & 0x80) text = framed(text);

    if (std::string e = check_decoder(compression_decompressjson_headless, "headless", text); !e.empty()) return e;
    if (std::string e = check_decoder(compression_decompressjson, "framed", text); !e.empty()) return e;
    if (compression_istextcompressedjson(text.data(), static_cast<long>(text.size())) == 0) {
        owned_handle out;
        if (compression_decompressjson(text.data(), static_cast<long>(text.size()), out.h) != -1 || out.size() != 0)
            return "framed decoder found a marker the recogniser did not";
    }

    if (std::string e = roundtrip(compression_decompressjson_headless, compression_compressjson_headless, "headless", rest);
        !e.empty())
        return e;
    return roundtrip(compression_decompressjson, compression_compressjson, "framed", rest);
}

}  // namespace qor::fuzz
