// The framed compressed JSON text used by the editor's clipboard, beside the
// exported headless form (qor/qor_compression.h). Internal to the kernel.
#pragma once

#include "qor/qor_compression.h"

extern "C" {
// Writes the framed form of the first length bytes of text into the handle:
// "<pre><code>", the begin marker, the headless text cut into lines of 60
// characters, the end marker and "</code></pre>", each line ended by a
// carriage return. Results as compression_compressjson_headless.
t_qor_err compression_compressjson(const char *text, long length, t_handle h);

// Finds the begin marker in the first length bytes of text (up to a zero
// byte) and decodes what follows it up to the end marker. -1 without a begin
// marker; otherwise as compression_decompressjson_headless, and a text that
// does not decode is also reported on the console.
t_qor_err compression_decompressjson(const char *text, long length, t_handle h);

// 1 when the begin marker occurs in the first length bytes of text before any
// zero byte, else 0 (0 for a null text).
long compression_istextcompressedjson(const char *text, long length);
}

namespace qor::formats {
// The largest decompressed text accepted: 256 MB.
inline constexpr long kCompressionInflateLimit = 256L * 1024 * 1024;

// The two decoders (framed or headless) with the largest decompressed text
// given; they pass kCompressionInflateLimit.
t_qor_err compression_decompress_limited(const char *text, long length, t_handle h, bool framed, long limit);
}  // namespace qor::formats
