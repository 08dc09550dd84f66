// Compressed JSON text: both forms byte for byte, decoding of texts that were
// re-wrapped or pasted inside other text, and decoding of texts that lie
// (stated sizes, damaged streams, streams that inflate without bound).
#include <gtest/gtest.h>
#include <zlib.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/compression_roundtrip.h"
#include "probe_objects.h"

namespace {

using qor::fuzz::owned_handle;
using qor::test::posts_of;

// The marker is 38 characters long: ten dashes, 18 characters of text and ten dashes. Some rows
// below count on this, such as the one that cuts a 40-character text at 39.
const std::string kBegin = "----------begin_qor5_patcher----------";
const std::string kEnd = "-----------end_qor5_patcher-----------";
// A character's position is its value: "." is 0, "A" is 1, "a" is 27, "0" is 53 and "+" is 63. The
// dot is thus both a digit and the separator after the count, so only the first dot in a text
// separates.
const std::string kAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// The helpers use EXPECT and not ASSERT, because ASSERT returns without a value and does not
// compile in a function that returns a string. After a failure the caller still gets whatever the
// handle holds.
std::string headless(const std::string &bytes) {
    owned_handle h;
    EXPECT_EQ(compression_compressjson_headless(bytes.data(), static_cast<long>(bytes.size()), h.h), 0);
    return h.text();
}

// Compresses and frames in one call. qor::fuzz::framed, used further down, is instead given text
// that is already compressed, or deliberately broken, and puts the frame around it.
std::string framed(const std::string &bytes) {
    owned_handle h;
    EXPECT_EQ(compression_compressjson(bytes.data(), static_cast<long>(bytes.size()), h.h), 0);
    return h.text();
}

struct decoded {
    t_qor_err result;
    std::string text;
    bool terminated;
    // The handle's full size, which counts the closing zero: a decoded "{}" has size 3.
    long size;
};

decoded decode(qor::fuzz::decoder d, const std::string &text) {
    owned_handle h;
    const t_qor_err r = d(text.data(), static_cast<long>(text.size()), h.h);
    return {r, h.text(), h.terminated(), h.size()};
}

// A JSON text of about `size` bytes that compresses only moderately.
std::string large_json(std::size_t size) {
    // The seed is fixed, so each call with the same size gives the same text and a failure can be
    // repeated.
    std::mt19937 rng(1234);
    std::string s = "{\"patcher\":{\"boxes\":[";
    for (int i = 0; s.size() < size; ++i) {
        s += "{\"box\":{\"id\":\"obj-" + std::to_string(i) + "\",\"maxclass\":\"newobj\",\"patching_rect\":[" +
             std::to_string(rng() % 1000) + "," + std::to_string(rng() % 1000) + ",50,22],\"text\":\"metro " +
             std::to_string(rng()) + "\"}},";
    }
    // Turns the comma after the last box into the closing bracket. This needs at least one box, so
    // size must be above 21, the length of the opening text; the smallest size used here is 2000.
    s.back() = ']';
    return s + "}}";
}

// Reads the text form by its definition: the count, ".", then six bits a
// character, least significant bits first.
std::vector<unsigned char> read_text_form(const std::string &text) {
    const std::size_t dot = text.find('.');
    const std::size_t n = std::stoul(text.substr(0, dot));
    std::vector<unsigned char> bytes(n, 0);
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size(); ++i) {
        const std::size_t v = kAlphabet.find(text[i]);
        // Worked example: the stream bytes 0x78 0xDA are written as "3o". "3" is 56, the low six
        // bits of 0x78; "o" is 41, whose lowest two bits finish 0x78 and whose other four begin
        // 0xDA. Bits past the stated count are padding and are dropped.
        for (int b = 0; b < 6; ++b, ++bit)
            if ((v >> b) & 1 && bit / 8 < n) bytes[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    }
    return bytes;
}

// The end character closes a line and does not start a new one: "a\rb\r" gives two lines, without
// an empty third.
std::vector<std::string> split_lines(const std::string &text, char end) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    if (from != text.size()) lines.push_back(text.substr(from));  // a last line without an end
    return lines;
}

std::string replace_all(std::string s, const std::string &what, const std::string &with) {
    // Moves on past the inserted text. Otherwise replacing "\r" by "\r\n" would find its own
    // result again and never finish.
    for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size()) s.replace(at, what.size(), with);
    return s;
}

struct sample {
    const char *name;
    std::string bytes;
};

std::vector<sample> samples() {
    std::string all_bytes;
    // All 256 byte values, zero included, and the sample uses the run twice. It shows that lengths
    // are taken from the arguments and that nothing stops at a zero byte or requires valid JSON.
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    return {
        {"empty", ""},
        {"empty object", "{}"},
        {"patcher", R"({"patcher":{"fileversion":1,"boxes":[{"box":{"id":"obj-1","maxclass":"button"}}],"lines":[]}})"},
        {"utf8", "{\"text\":\"Grüße – 日本語 🎵\",\"ü\":[1,2.5,\"ß\"]}\n"},
        {"large", large_json(1 << 20)},
        {"bytes with zeros", all_bytes + all_bytes},
    };
}

TEST(CompressedText, BothFormsGiveBackWhatWasCompressed) {
    for (const sample &s : samples()) {
        SCOPED_TRACE(s.name);
        // The round trip describes what went wrong as a string, so an empty string means that it
        // held.
        EXPECT_EQ(qor::fuzz::roundtrip(compression_decompressjson_headless, compression_compressjson_headless, "headless",
                                       s.bytes),
                  "");
        EXPECT_EQ(qor::fuzz::roundtrip(compression_decompressjson, compression_compressjson, "framed", s.bytes), "");
    }
}

TEST(CompressedText, HandlesAreResizedToTheNewText) {
    owned_handle h;
    // The handle starts out large and full of "x". Old bytes or the old size left behind by either
    // call would show up in the comparisons below.
    ASSERT_EQ(sysmem_resizehandle(h.h, 100000), 0);
    std::memset(*h.h, 'x', 100000);
    ASSERT_EQ(compression_compressjson_headless("{}", 2, h.h), 0);
    EXPECT_EQ(h.text(), headless("{}"));
    // A copy is needed because the next call reads this text and writes its result into the same
    // handle.
    const std::string text = h.text();
    ASSERT_EQ(compression_decompressjson_headless(text.data(), static_cast<long>(text.size()), h.h), 0);
    EXPECT_EQ(h.size(), 3);
    EXPECT_EQ(h.text(), "{}");
    EXPECT_TRUE(h.terminated());
}

TEST(CompressedText, HeadlessFormIsCountDotAndSixBitsACharacterOfALevel9ZlibStream) {
    for (const sample &s : samples()) {
        SCOPED_TRACE(s.name);
        const std::string text = headless(s.bytes);
        const std::size_t dot = text.find('.');
        ASSERT_NE(dot, std::string::npos);
        ASSERT_GT(dot, 0u);
        for (std::size_t i = 0; i < dot; ++i) ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << text.substr(0, dot);
        for (std::size_t i = dot + 1; i < text.size(); ++i) ASSERT_NE(kAlphabet.find(text[i]), std::string::npos) << i;
        const std::size_t n = std::stoul(text.substr(0, dot));
        // This is 8n / 6 rounded up. Adding 4 is enough, because 8n divided by 6 leaves 0, 2 or 4.
        // For n = 45 there are 360 bits, and 364 / 6 gives 60 characters.
        EXPECT_EQ(text.size() - dot - 1, (8 * n + 4) / 6);

        const std::vector<unsigned char> stream = read_text_form(text);
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream[0], 0x78);  // deflate, 32K window
        EXPECT_EQ(stream[1], 0xDA);  // level 9
        // One byte more than expected, so the empty sample still gets a real buffer and a stream
        // that inflates to one byte too many is caught by the comparison. zlib decodes here
        // directly, as a check that does not rely on the decoder under test.
        std::vector<unsigned char> out(s.bytes.size() + 1);
        uLongf out_size = static_cast<uLongf>(out.size());
        ASSERT_EQ(uncompress(out.data(), &out_size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()), out_size), s.bytes);
    }
}

TEST(CompressedText, FramedFormLayout) {
    const std::string json = large_json(3000);
    const std::string body = headless(json);
    const std::string text = framed(json);
    ASSERT_GT(body.size(), 180u);

    EXPECT_EQ(text.find('\n'), std::string::npos);
    ASSERT_EQ(text.back(), '\r');
    const std::vector<std::string> lines = split_lines(text, '\r');
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<pre><code>");
    EXPECT_EQ(lines[1], kBegin);
    EXPECT_EQ(lines[lines.size() - 2], kEnd);
    EXPECT_EQ(lines.back(), "</code></pre>");
    std::string joined;
    for (std::size_t i = 2; i + 2 < lines.size(); ++i) {
        if (i + 3 < lines.size())
            EXPECT_EQ(lines[i].size(), 60u) << "line " << i;
        else
            EXPECT_TRUE(lines[i].size() >= 1 && lines[i].size() <= 60) << lines[i].size();
        joined += lines[i];
    }
    EXPECT_EQ(joined, body);
    // Four frame lines plus the data lines, rounded up: a body of 181 characters gives 240 / 60 =
    // 4 data lines and 8 lines in all.
    EXPECT_EQ(lines.size(), 4 + (body.size() + 59) / 60);
}

TEST(CompressedText, CountAndSeparatorAreCutIntoLinesWithTheData) {
    // This text compresses to 45 bytes: "45." and 60 characters.
    const std::string json = R"({"box":{"maxclass":"newobj","text":""}})";
    const std::string body = headless(json);
    ASSERT_EQ(body.substr(0, 3), "45.");
    ASSERT_EQ(body.size(), 63u);
    // The count gets no line of its own. Its three characters "45." use up part of the first 60,
    // which pushes the last three data characters onto a second line.
    EXPECT_EQ(framed(json), "<pre><code>\r" + kBegin + "\r" + body.substr(0, 60) + "\r" + body.substr(60) + "\r" + kEnd +
                                "\r</code></pre>\r");
}

TEST(CompressedText, FramedTextDecodesWhateverItsLinesBecame) {
    const std::string json = large_json(5000);
    const std::string text = framed(json);
    const std::string body = headless(json);
    std::string rewrapped = "<pre><code>\n" + kBegin + "\n";
    // Pieces of 17 characters, indented and with trailing blanks, put the breaks where the encoder
    // would not. The decoder may therefore rely neither on lines of 60 nor on data starting at the
    // left edge.
    for (std::size_t at = 0; at < body.size(); at += 17) rewrapped += "    " + body.substr(at, 17) + "  \n";
    rewrapped += kEnd + "\n</code></pre>\n";

    struct variant {
        const char *name;
        std::string text;
    } variants[] = {
        {"line feeds", replace_all(text, "\r", "\n")},
        {"carriage return and line feed", replace_all(text, "\r", "\r\n")},
        {"re-wrapped and indented", rewrapped},
        {"quoted in a mail", "> " + replace_all(text, "\r", "\n> ")},
        {"one line with tabs", replace_all(text, "\r", "\t")},
        {"no final line end", text.substr(0, text.size() - 1)},
    };
    for (const variant &v : variants) {
        SCOPED_TRACE(v.name);
        const decoded d = decode(compression_decompressjson, v.text);
        EXPECT_EQ(d.result, 0);
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of thousands of
        // characters.
        EXPECT_TRUE(d.text == json);
        EXPECT_EQ(compression_istextcompressedjson(v.text.data(), static_cast<long>(v.text.size())), 1);
    }
}

TEST(CompressedText, TextAroundTheFrameIsIgnored) {
    const std::string json = R"({"patcher":{"boxes":[]}})";
    // Dashes, digits and letters before the frame, and a signature after it.
    const std::string text = "Hi all -- 12.5 --- try this:\n--------------------------------------\n" + framed(json) +
                             "\nCheers, Ana 42.ABC -- sent from my phone";
    // The row of dashes must not pass for the begin marker, "12.5" must not be taken for a count,
    // and "42.ABC" after the end marker must not be read as more data.
    const decoded d = decode(compression_decompressjson, text);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.text, json);
    EXPECT_EQ(compression_istextcompressedjson(text.data(), static_cast<long>(text.size())), 1);
}

TEST(CompressedText, RecognisingLooksForTheBeginMarkerBeforeAnyZeroByte) {
    const std::string frame = framed("{}");
    const std::string nul(1, '\0');
    // Only the complete begin marker counts. "xx" and the marker make 40 characters, so a length
    // of 39 cuts off the last dash and the answer is 0. The marker alone is enough for 1, even
    // with no data behind it.
    struct row {
        const char *name;
        std::string text;
        long length;  // -1: the whole text
        long expected;
    } rows[] = {
        {"empty", "", -1, 0},
        {"plain JSON", R"({"patcher":{}})", -1, 0},
        {"framed", frame, -1, 1},
        {"the marker alone", kBegin, -1, 1},
        {"the marker cut by the length", "xx" + kBegin, 39, 0},
        {"the marker after a zero byte", "abc" + nul + kBegin, -1, 0},
        {"the end marker only", kEnd, -1, 0},
        {"one dash short", kBegin.substr(1), -1, 0},
        {"headless", headless("{}"), -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const long length = r.length < 0 ? static_cast<long>(r.text.size()) : r.length;
        EXPECT_EQ(compression_istextcompressedjson(r.text.data(), length), r.expected);
    }
    // A null text gives 0 whatever length is stated, so the length must not lead to a read.
    EXPECT_EQ(compression_istextcompressedjson(nullptr, 100), 0);
}

TEST(CompressedText, WithoutABeginMarkerDecodingFailsAndLeavesTheHandleAlone) {
    const std::string body = headless("{}");
    const std::string nul(1, '\0');
    for (const std::string &text : {std::string(), body, "<pre><code>\r" + body + "\r" + kEnd + "\r</code></pre>\r",
                                    "x" + nul + framed("{}")}) {
        owned_handle h;
        ASSERT_EQ(sysmem_resizehandle(h.h, 4), 0);
        // Known content of four bytes, the closing zero included. Without a begin marker the
        // handle must come back with the same size and bytes, unlike a damaged frame, where it
        // receives what could be decoded.
        std::memcpy(*h.h, "abc", 4);
        EXPECT_EQ(compression_decompressjson(text.data(), static_cast<long>(text.size()), h.h), -1);
        EXPECT_EQ(h.size(), 4);
        EXPECT_STREQ(*h.h, "abc");
    }
}

TEST(CompressedText, ArgumentsThatCannotBeUsedAreRefused) {
    owned_handle h;
    // Unusable arguments, a null handle, null text with a length or a negative length, give -2.
    // That keeps them apart from the -1 for text that was examined and could not be decoded.
    EXPECT_EQ(compression_compressjson_headless("{}", 2, nullptr), -2);
    EXPECT_EQ(compression_compressjson(nullptr, 5, h.h), -2);
    EXPECT_EQ(compression_compressjson_headless("{}", -1, h.h), -2);
    EXPECT_EQ(compression_decompressjson(nullptr, 5, h.h), -2);
    EXPECT_EQ(compression_decompressjson_headless("8.x", 3, nullptr), -2);
    EXPECT_EQ(compression_decompressjson_headless("8.x", -3, h.h), -2);
    // Nothing to compress is the empty text.
    ASSERT_EQ(compression_compressjson_headless(nullptr, 0, h.h), 0);
    EXPECT_EQ(decode(compression_decompressjson_headless, h.text()).text, "");
}

// Stated counts and data that do not agree: nothing is read or written out of
// bounds (the sanitizer build checks that), nothing huge is allocated, and the
// handle always ends up zero-terminated. A whole stream decodes (0); anything
// less gives -1 with what could be decompressed, a prefix of the original.
TEST(CompressedText, StatedCountsThatLieAreBoundedByTheData) {
    const std::string json = large_json(2000);
    const std::string body = headless(json);
    const std::string chars = body.substr(body.find('.') + 1);
    const std::size_t n = std::stoul(body.substr(0, body.find('.')));
    std::string garbage = chars;
    // Changes every seventh character from index 10 on, moving each five places within the
    // alphabet. The damage thus consists of valid characters and leaves the first ten, with the
    // two header bytes, intact, so decoding gets started before it fails.
    for (std::size_t i = 10; i < garbage.size(); i += 7) garbage[i] = kAlphabet[(kAlphabet.find(garbage[i]) + 5) % 64];

    // The count works as an upper bound. One that is too large, even 40 nines, is limited by the
    // data present and the whole stream decodes; one that is too small cuts the stream, which
    // gives -1 and the beginning of the original.
    struct row {
        const char *name;
        std::string text;
        t_qor_err expected;
        bool prefix;  // what comes out of a failed decoding is the start of the original
    } rows[] = {
        {"true count", body, 0, true},
        {"count too large", std::to_string(n + 1000) + "." + chars, 0, true},
        {"count beyond an int", "2147483648." + chars, 0, true},
        {"absurd count", std::string(40, '9') + "." + chars, 0, true},
        {"count too small", std::to_string(n / 2) + "." + chars, -1, true},
        {"zero count", "0." + chars, -1, true},
        {"negative count", "-" + std::to_string(n / 2) + "." + chars, -1, true},
        {"letters for a count", "abc." + chars, -1, true},
        {"no separator", std::to_string(n) + chars, -1, false},
        {"separator alone", ".", -1, true},
        {"count alone", std::to_string(n), -1, true},
        {"no text", "", -1, true},
        {"damaged data", std::to_string(n) + "." + garbage, -1, false},
        {"cut short", body.substr(0, body.size() / 2), -1, true},
        {"not a zlib stream", std::to_string(n) + "." + std::string(chars.size(), 'A'), -1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (auto d : {compression_decompressjson_headless, compression_decompressjson}) {
            // The same row goes to both decoders. The framed one needs markers around the text,
            // since without them it would fail before it ever looked at the count.
            const std::string text = d == compression_decompressjson ? qor::fuzz::framed(r.text) : r.text;
            decoded out{};
            // Run inside posts_of to collect the messages that failing rows cause. They are not
            // examined here; the next test does that.
            posts_of([&] { out = decode(d, text); });
            EXPECT_EQ(out.result, r.expected);
            EXPECT_TRUE(out.terminated);
            EXPECT_EQ(out.size, static_cast<long>(out.text.size()) + 1);
            if (r.expected == 0) {
                EXPECT_TRUE(out.text == json);
            } else if (r.prefix) {
                // An empty result also passes as a prefix, so a row may fail without producing any
                // text.
                EXPECT_EQ(json.compare(0, out.text.size(), out.text), 0) << "not a prefix: " << out.text.substr(0, 80);
            }
        }
    }
}

TEST(CompressedText, ADamagedFramedTextIsReportedAndAHeadlessOneIsNot) {
    const std::string json = large_json(2000);
    std::string text = framed(json);
    // Half the text still contains the begin marker but not the end marker. It is therefore
    // recognised as compressed and fails as damaged, which is the case that gets reported.
    text.resize(text.size() / 2);
    const std::string framed_posts = posts_of([&] { EXPECT_EQ(decode(compression_decompressjson, text).result, -1); });
    EXPECT_NE(framed_posts.find("compression_decompressjson: the compressed text is damaged or incomplete"),
              std::string::npos)
        << framed_posts;
    // The headless decoder is asked of any text that begins with a digit: a
    // text that is not compressed fails quietly.
    for (const std::string &t : {headless(json).substr(0, 40), std::string("1.5"), std::string("2024.11.03")}) {
        const std::string posts = posts_of([&] { EXPECT_EQ(decode(compression_decompressjson_headless, t).result, -1); });
        EXPECT_EQ(posts, "") << t;
    }
}

// The compressed text of `size` bytes of `fill`, made a megabyte at a time
// (level 1: quicker to make, and inflates quicker).
std::string compressed_run(std::size_t size, char fill) {
    // Declared outside the inner block because it is read after the streams are gone. Their
    // destruction completes what they write, and only then does the block have its final size.
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream sink(block, false);
        juce::GZIPCompressorOutputStream deflater(sink, 1);
        const std::vector<char> chunk(1 << 20, fill);
        for (std::size_t left = size; left > 0;) {
            const std::size_t n = std::min(left, chunk.size());
            deflater.write(chunk.data(), n);
            left -= n;
        }
        // In JUCE, flushing this stream finishes the compressed data, so it comes once, after the
        // last chunk. For size 0 the loop writes nothing and this still leaves a valid stream for
        // the empty text.
        deflater.flush();
    }
    // JUCE writes the byte count, a dot and then six bits a character, which is the form that the
    // headless decoder reads.
    return block.toBase64Encoding().toStdString();
}

TEST(CompressedText, InflatingPast256MBIsRefused) {
    ASSERT_EQ(qor::formats::kCompressionInflateLimit, 256L * 1024 * 1024);
    // 300 MiB is 314572800 bytes, well past the limit of 268435456, yet as a run of zeros it is
    // less than 2000000 characters of input. The size of the input thus says little about the size
    // of the output.
    const std::string text = compressed_run(300u << 20, 0);
    EXPECT_LT(text.size(), 2000000u);
    owned_handle h;
    t_qor_err r = 0;
    const std::string posts =
        posts_of([&] { r = compression_decompressjson_headless(text.data(), static_cast<long>(text.size()), h.h); });
    EXPECT_EQ(r, -1);
    EXPECT_NE(posts.find("compression_decompressjson_headless: the decompressed text is larger than 268435456 bytes"),
              std::string::npos)
        << posts;
    // Only the closing zero is left. Unlike a damaged stream, a text over the limit does not hand
    // over the part that was already inflated.
    EXPECT_EQ(h.size(), 1);
    EXPECT_TRUE(h.terminated());
}

// The same limit at sizes a test can afford, around the handle's growth steps.
TEST(CompressedText, TheLimitIsTheLargestTextAccepted) {
    // Grows to at least one byte more than 1 MiB, because at the largest limit the case that is
    // one byte over takes n + 1 bytes from it.
    std::string varied;
    std::mt19937 rng(7);
    while (varied.size() <= (1u << 20)) varied += "{\"n\":" + std::to_string(rng() % 100000) + "},";
    for (const long limit : {0L, 1000L, 32767L, 32768L, 100000L, 1L << 20}) {
        const std::size_t n = static_cast<std::size_t>(limit);
        const std::string fits = varied.substr(0, n);
        // Each limit is tried with a run that compresses extremely well and with varied text, both
        // at exactly n bytes and at n + 1. At limit 0 the empty text is accepted and a single byte
        // is refused.
        const struct {
            std::string text;
            bool accepted;
            std::string expected;
        } cases[] = {
            {compressed_run(n, 'x'), true, std::string(n, 'x')},
            {compressed_run(n + 1, 'x'), false, ""},
            {headless(fits), true, fits},
            {headless(varied.substr(0, n + 1)), false, ""},
        };
        for (const bool frame : {false, true}) {
            for (const auto &c : cases) {
                SCOPED_TRACE("limit " + std::to_string(limit) + (frame ? " framed " : " headless ") +
                             (c.accepted ? "fits" : "one byte over"));
                const std::string text = frame ? qor::fuzz::framed(c.text) : c.text;
                owned_handle h;
                t_qor_err r = 0;
                const std::string posts = posts_of([&] {
                    r = qor::formats::compression_decompress_limited(text.data(), static_cast<long>(text.size()), h.h,
                                                                     frame, limit);
                });
                EXPECT_EQ(r, c.accepted ? 0 : -1);
                EXPECT_TRUE(h.terminated());
                // For a refused text the expected string is empty, so this also checks that no
                // partial result stays in the handle.
                EXPECT_TRUE(h.text() == c.expected) << h.size();
                if (!c.accepted) {
                    EXPECT_NE(posts.find("is larger than " + std::to_string(limit) + " bytes"), std::string::npos) << posts;
                }
            }
        }
    }
}

TEST(CompressedText, TheLibraryExportsTheHeadlessPairOnly) {
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in the process
    // and null if it is not. The handle still counts as a reference, which dlclose gives back at
    // the end.
    void *lib = dlopen("libqor.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The compressor is looked up with the decoder's type because both take a text, its length and
    // a handle and return an error code.
    auto compress = reinterpret_cast<qor::fuzz::decoder>(dlsym(lib, "compression_compressjson_headless"));
    auto decompress = reinterpret_cast<qor::fuzz::decoder>(dlsym(lib, "compression_decompressjson_headless"));
    ASSERT_NE(compress, nullptr);
    ASSERT_NE(decompress, nullptr);
    // The three framed functions must not be found in the library, although the tests above call
    // them by name. Those calls therefore reach the copies linked into this program.
    EXPECT_EQ(dlsym(lib, "compression_compressjson"), nullptr);
    EXPECT_EQ(dlsym(lib, "compression_decompressjson"), nullptr);
    EXPECT_EQ(dlsym(lib, "compression_istextcompressedjson"), nullptr);
    // The library's own copies make and read the same text as this program's.
    EXPECT_EQ(qor::fuzz::roundtrip(decompress, compress, "library", large_json(10000)), "");
    owned_handle h;
    const std::string json = large_json(10000);
    ASSERT_EQ(compress(json.data(), static_cast<long>(json.size()), h.h), 0);
    EXPECT_TRUE(h.text() == headless(json));
    dlclose(lib);
}

}  // namespace
