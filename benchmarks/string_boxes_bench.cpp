// The string boxes on a long UTF-8 text (1, 4 and 16 MB of one- to three-byte
// characters in words), each beside a plain std::string version of the same
// computation in the same run. A box is timed from "bang" (its inlet already
// holds the text) to its result sent; the std::string version from the text
// to its result. The text grows fourfold, so a computation that walks the
// text once takes four times as long.
//
// Besides: string.sprintf with eight conversions beside snprintf of the same
// format and values (100,000 messages), and string.regexp over 1 MB beside
// the qorpcre object it drives, called directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qor/qor.h"

namespace {

constexpr long kNeedles = 10000;

// The text: words of 3 to 8 characters (60 % one byte, 25 % two, 15 % three)
// between spaces, with the word "needle" standing kNeedles times, evenly.
const std::string &text_of_size(std::size_t bytes) {
    static std::map<std::size_t, std::string> texts;
    std::string &t = texts[bytes];
    if (!t.empty()) return t;
    static const char *const two[] = {"\xc3\xa9", "\xc3\xbc", "\xc3\xb1", "\xc3\x9f", "\xd0\xb6"};
    static const char *const three[] = {"\xe2\x82\xac", "\xe6\x97\xa5", "\xe3\x81\x82", "\xe2\x80\x94"};
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    const std::size_t every = bytes / kNeedles;
    std::size_t next_needle = every / 2;
    long needles = 0;
    while (t.size() < bytes - 16) {
        if (t.size() >= next_needle && needles < kNeedles) {
            t += "needle ";
            ++needles;
            next_needle += every;
            continue;
        }
        const std::uint32_t n = 3 + next() % 6;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t r = next() % 100;
            if (r < 60)
                t += static_cast<char>('a' + next() % 26);
            else if (r < 85)
                t += two[next() % 5];
            else
                t += three[next() % 4];
        }
        t += ' ';
    }
    return t;
}

std::size_t lead_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The byte offset of code point k.
std::size_t offset_of(const std::string &t, std::size_t k) {
    std::size_t at = 0;
    for (; k > 0 && at < t.size(); --k) at += lead_length(static_cast<unsigned char>(t[at]));
    return at;
}

std::size_t code_points(const std::string &t) {
    std::size_t n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n;
}

// A box made by name, holding the text in its left inlet.
struct box_with_text {
    object *x;
    explicit box_with_text(const char *name, const std::string &t, std::vector<atom> args = {}) {
        x = static_cast<object *>(object_new_typed(gensym("box"), gensym(name), static_cast<long>(args.size()),
                                                   args.empty() ? nullptr : args.data()));
        string_replace(stringobj_inlet_value(x, 0), t.c_str());
    }
    ~box_with_text() { freeobject(x); }
    void bang() const { object_method(x, gensym("bang")); }
};

std::vector<atom> longs(std::initializer_list<t_atom_long> v) {
    std::vector<atom> out;
    for (t_atom_long n : v) {
        atom a;
        atom_setlong(&a, n);
        out.push_back(a);
    }
    return out;
}

std::vector<atom> syms(std::initializer_list<const char *> v) {
    std::vector<atom> out;
    for (const char *s : v) {
        atom a;
        atom_setsym(&a, gensym(s));
        out.push_back(a);
    }
    return out;
}

void set_bytes(benchmark::State &state, const std::string &t) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

// --- length ---

void BM_BoxLength(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.length", t);
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdLength(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(code_points(t));
    set_bytes(state, t);
}

// --- reverse ---

void BM_BoxReverse(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.reverse", t);
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdReverse(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string r;
        r.reserve(t.size());
        std::size_t end = t.size();
        while (end > 0) {
            std::size_t start = end - 1;
            while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
            r.append(t, start, end - start);
            end = start;
        }
        benchmark::DoNotOptimize(r.data());
    }
    set_bytes(state, t);
}

// --- substring of the middle half ---

void BM_BoxSubstring(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    const auto n = static_cast<t_atom_long>(code_points(t));
    box_with_text b("string.substring", t, longs({n / 4, 3 * n / 4}));
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdSubstring(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::size_t n = code_points(t);
        const std::size_t from = offset_of(t, n / 4), to = offset_of(t, 3 * n / 4 + 1);
        std::string r = t.substr(from, to - from);
        benchmark::DoNotOptimize(r.data());
    }
    set_bytes(state, t);
}

// --- index at the middle ---

void BM_BoxIndex(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.index", t, longs({static_cast<t_atom_long>(code_points(t) / 2)}));
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdIndex(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::size_t at = offset_of(t, code_points(t) / 2);
        const std::size_t n = lead_length(static_cast<unsigned char>(t[at]));
        std::string element = t.substr(at, n);
        std::string rest;
        rest.reserve(t.size());
        rest.append(t, 0, at).append(t, at + n);
        benchmark::DoNotOptimize(rest.data());
        benchmark::DoNotOptimize(element.data());
    }
    set_bytes(state, t);
}

// --- replaceall of a word with kNeedles matches ---

void BM_BoxReplaceAll(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.replaceall", t, syms({"needle", "pin"}));
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdReplaceAll(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    const std::string search = "needle", by = "pin";
    for (auto _ : state) {
        std::string r;
        r.reserve(t.size());
        std::size_t copied = 0;
        for (std::size_t hit = t.find(search); hit != std::string::npos; hit = t.find(search, copied)) {
            r.append(t, copied, hit - copied).append(by);
            copied = hit + search.size();
        }
        r.append(t, copied);
        benchmark::DoNotOptimize(r.data());
    }
    set_bytes(state, t);
}

// --- toupper ---

void BM_BoxToUpper(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.toupper", t);
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdToUpper(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string r = t;
        for (char &c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        benchmark::DoNotOptimize(r.data());
    }
    set_bytes(state, t);
}

// --- toarray on spaces ---

void BM_BoxToArray(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    box_with_text b("string.toarray", t);
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_StdSplit(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> parts;
        std::size_t copied = 0;
        for (std::size_t hit = t.find(' '); hit != std::string::npos; hit = t.find(' ', copied)) {
            parts.emplace_back(t, copied, hit - copied);
            copied = hit + 1;
        }
        if (copied < t.size()) parts.emplace_back(t, copied);
        benchmark::DoNotOptimize(parts.data());
    }
    set_bytes(state, t);
}

// 16 MB besides: 1 MB of text and its result stay in a core's 2 MB second-
// level cache on the development machine, 4 MB do not, so from 4 to 16 MB
// shows the growth without that step.
constexpr int64_t kOneMB = 1 << 20, kFourMB = 4 << 20, kSixteenMB = 16 << 20;

#define STRING_PAIR(box, plain)                                                                  \
    BENCHMARK(box)->Arg(kOneMB)->Arg(kFourMB)->Arg(kSixteenMB)->Unit(benchmark::kMillisecond); \
    BENCHMARK(plain)->Arg(kOneMB)->Arg(kFourMB)->Arg(kSixteenMB)->Unit(benchmark::kMillisecond)

STRING_PAIR(BM_BoxLength, BM_StdLength);
STRING_PAIR(BM_BoxReverse, BM_StdReverse);
STRING_PAIR(BM_BoxSubstring, BM_StdSubstring);
STRING_PAIR(BM_BoxIndex, BM_StdIndex);
STRING_PAIR(BM_BoxReplaceAll, BM_StdReplaceAll);
STRING_PAIR(BM_BoxToUpper, BM_StdToUpper);
STRING_PAIR(BM_BoxToArray, BM_StdSplit);

// --- string.sprintf: eight conversions, 100,000 messages ---

constexpr int kMessages = 100000;
const char *const kEightFormat = "id=%d x=%.3f y=%g name=%s hex=%x n=%ld c=%c e=%e";
const char *const kEightTexts[8] = {"42", "3.14159", "2.5e-3", "needle", "255", "-123456789", "65", "6.02e23"};

// The box with its inlets holding the texts; each message a bang.
void BM_BoxSprintf8(benchmark::State &state) {
    atom format;
    atom_setsym(&format, gensym(kEightFormat));
    object *x = static_cast<object *>(object_new_typed(gensym("box"), gensym("string.sprintf"), 1, &format));
    for (long i = 0; i < 8; ++i) string_replace(stringobj_inlet_value(x, i), kEightTexts[i]);
    for (auto _ : state)
        for (int m = 0; m < kMessages; ++m) object_method(x, gensym("bang"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
    freeobject(x);
}

// snprintf of the same format with the same values.
void BM_StdSnprintf8(benchmark::State &state) {
    char out[1024];
    volatile int id = 42, hex = 255, c = 65;
    volatile long n = -123456789;
    volatile double x = 3.14159, y = 2.5e-3, e = 6.02e23;
    for (auto _ : state)
        for (int m = 0; m < kMessages; ++m) {
            std::snprintf(out, sizeof out, kEightFormat, id, x, y, "needle", static_cast<unsigned>(hex), n, c, e);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

// --- string.regexp over 1 MB, beside qorpcre called directly ---

// The two patterns: a word with 10,000 matches, and words ending in "ing"
// and the like (few matches, the matching itself most of the work).
const char *regexp_pattern(int64_t which) { return which == 0 ? "needle" : "[a-z]+ng\\b"; }

void BM_BoxRegexp(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(kOneMB));
    atom p;
    atom_setsym(&p, gensym(regexp_pattern(state.range(0))));
    box_with_text b("string.regexp", t, {p});
    for (auto _ : state) b.bang();
    set_bytes(state, t);
}

void BM_QorpcreDirect(benchmark::State &state) {
    const std::string &t = text_of_size(static_cast<std::size_t>(kOneMB));
    atom p;
    atom_setsym(&p, gensym(regexp_pattern(state.range(0))));
    object *re = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("qorpcre"), 1, &p));
    using execute_fn = long (*)(object *, const char *, t_atomarray **, t_string **, t_atomarray **);
    const auto execute =
        reinterpret_cast<execute_fn>(reinterpret_cast<void (*)()>(zgetfn(re, gensym("execute_string_offsets"))));
    for (auto _ : state) {
        t_atomarray *results = nullptr, *offsets = nullptr;
        t_string *subst = nullptr;
        benchmark::DoNotOptimize(execute(re, t.c_str(), &results, &subst, &offsets));
        if (results) freeobject(&results->ob);
        if (offsets) freeobject(&offsets->ob);
    }
    set_bytes(state, t);
    freeobject(re);
}

BENCHMARK(BM_BoxSprintf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSnprintf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxRegexp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QorpcreDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
