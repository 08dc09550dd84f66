// What the string.* boxes share: walking UTF-8 text by characters within its
// length, the character search, holding a box's lock slots for one
// computation, declaring a class and sending a string outlet's value.
//
// Text need not be valid UTF-8. A character is a lead byte and the
// continuation bytes it announces; counting stops at a byte that cannot
// begin a character and at a character that the end of the text cuts short.
// No walk here reads beyond the length it is given.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "kernel/foundation/charset.h"
#include "objects/builtin_helpers.h"
#include "objects/values/value_box.h"

namespace qor::objects::values::text {

constexpr std::size_t npos = std::string_view::npos;

// The bytes a lead byte announces (the kernel's rule).
constexpr std::size_t lead_length(unsigned char c) { return static_cast<std::size_t>(qor::kernel::utf8_lead_length(c)); }

inline const unsigned char *bytes(std::string_view t) { return reinterpret_cast<const unsigned char *>(t.data()); }

// The length of the whole character at byte `at`, or 0 where characters stop.
inline std::size_t char_at(std::string_view t, std::size_t at) {
    if (at >= t.size()) return 0;
    const std::size_t n = lead_length(bytes(t)[at]);
    return n && n <= t.size() - at ? n : 0;
}

// The characters of a text: their number and the bytes they take (the rest
// of the text, from the byte where counting stopped, is not characters).
struct counted {
    std::size_t chars = 0;
    std::size_t bytes = 0;
};

constexpr bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether the bytes before position i announce that byte i continues a
// character: a lead byte one, two or three bytes back long enough to reach it.
// Branch-free, so that loops over blocks of bytes are vectorised.
constexpr unsigned char reached(unsigned char back1, unsigned char back2, unsigned char back3) {
    return static_cast<unsigned char>((static_cast<unsigned char>(back1 - 0xC0) < 0x38) |
                                      (static_cast<unsigned char>(back2 - 0xE0) < 0x18) |
                                      (static_cast<unsigned char>(back3 - 0xF0) < 0x08));
}

// Plain text: every lead byte is followed by exactly the continuation bytes
// it announces, no other byte is a continuation byte, and the text ends with
// a whole character. Its characters begin exactly at the bytes that are not
// continuation bytes, so it is counted and indexed without walking it
// character by character. Gives the number of characters, or npos for text
// that is not plain. One pass, in blocks the compiler vectorises.
inline std::size_t plain_chars(std::string_view t) {
    const unsigned char *b = bytes(t);
    const std::size_t n = t.size();
    std::size_t chars = 0, i = 0;
    auto one = [&](std::size_t k) {
        const unsigned char p1 = k >= 1 ? b[k - 1] : 0, p2 = k >= 2 ? b[k - 2] : 0, p3 = k >= 3 ? b[k - 3] : 0;
        return static_cast<unsigned char>(continuation(b[k])) == reached(p1, p2, p3);
    };
    for (; i < n && i < 3; ++i) {
        if (!one(i)) return npos;
        chars += !continuation(b[i]);
    }
    constexpr std::size_t kBlock = 64;
    for (; i + kBlock <= n; i += kBlock) {
        // Three bytes before the block are read with it (i is at least 3).
        const unsigned char *p = b + i - 3;
        unsigned char bad = 0, starts = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            const auto cont = static_cast<unsigned char>(continuation(p[j + 3]));
            bad |= static_cast<unsigned char>(cont ^ reached(p[j + 2], p[j + 1], p[j]));
            starts += static_cast<unsigned char>(cont ^ 1);
        }
        if (bad) return npos;
        chars += starts;
    }
    for (; i < n; ++i) {
        if (!one(i)) return npos;
        chars += !continuation(b[i]);
    }
    // No character is cut by the end.
    const unsigned char e1 = n >= 1 ? b[n - 1] : 0, e2 = n >= 2 ? b[n - 2] : 0, e3 = n >= 3 ? b[n - 3] : 0;
    return reached(e1, e2, e3) ? npos : chars;
}

// The number of bytes that are not continuation bytes in [from, to).
inline std::size_t starts_between(std::string_view t, std::size_t from, std::size_t to) {
    const unsigned char *b = bytes(t);
    std::size_t n = 0, i = from;
    constexpr std::size_t kBlock = 64;
    for (; i + kBlock <= to; i += kBlock) {
        unsigned char starts = 0;
        for (std::size_t j = 0; j < kBlock; ++j) starts += static_cast<unsigned char>(!continuation(b[i + j]));
        n += starts;
    }
    for (; i < to; ++i) n += !continuation(b[i]);
    return n;
}

// A text with what one scan found: whether it is plain, and then how many
// characters it has. Positions in plain text are found by counting the
// bytes that begin characters; in other text by walking.
class walk {
public:
    explicit walk(std::string_view t) : t_(t), plain_(plain_chars(t)) {}

    std::string_view text() const { return t_; }
    bool plain() const { return plain_ != npos; }

    counted count() const {
        if (plain()) return {plain_, t_.size()};
        counted c;
        while (const std::size_t n = char_at(t_, c.bytes)) {
            c.bytes += n;
            ++c.chars;
        }
        return c;
    }

    // The byte where character k (counted from the character at `from`)
    // begins; the end of the counted characters when there are fewer.
    std::size_t offset_of(std::size_t k, std::size_t from = 0) const {
        std::size_t at = from;
        if (plain()) {
            const unsigned char *b = bytes(t_);
            constexpr std::size_t kBlock = 64;
            while (k > kBlock && at + kBlock <= t_.size()) {
                // A whole block of fewer starts than k is passed at once.
                const std::size_t s = starts_between(t_, at, at + kBlock);
                if (s >= k) break;
                k -= s;
                at += kBlock;
                while (at < t_.size() && continuation(b[at])) ++at;  // to the next start
                // Bytes of the character cut by the block's end were counted with it.
            }
            for (; k > 0 && at < t_.size(); --k) at += lead_length(b[at]);
            return at;
        }
        for (; k > 0; --k) {
            const std::size_t n = char_at(t_, at);
            if (!n) break;
            at += n;
        }
        return at;
    }

private:
    std::string_view t_;
    std::size_t plain_;
};

inline counted count(std::string_view t) { return walk(t).count(); }

// Calls f(offset, length) for each character in order; returns the bytes
// they take.
template <class F>
std::size_t each_char(std::string_view t, F &&f) {
    std::size_t at = 0;
    while (const std::size_t n = char_at(t, at)) {
        f(at, n);
        at += n;
    }
    return at;
}

// Appends the characters of t in reverse order, each keeping its own bytes.
inline void append_reversed(std::string &out, std::string_view t) {
    const std::size_t base = out.size();
    out.resize(base + t.size());
    char *dst = out.data() + base;
    const std::size_t used = each_char(t, [&](std::size_t at, std::size_t n) {
        std::memcpy(dst + t.size() - at - n, t.data() + at, n);
    });
    // Only whole characters were given; anything else would leave a gap.
    if (used != t.size()) out.erase(base, t.size());
}

// The character search: positions are characters from the start, where a
// byte that cannot begin a character is one position and a character cut by
// the end of the text ends there. A match compares the pattern character by
// character (same byte length, same bytes).
class searcher {
public:
    explicit searcher(std::string_view pattern) : p_(pattern) {
        // The last character of the pattern decides whether a byte match at
        // the end of the pattern is a character match.
        std::size_t at = 0, last = 0;
        while (at < p_.size()) {
            last = at;
            at += step(p_, at);
        }
        last_whole_ = p_.empty() || lead_length(bytes(p_)[last]) <= p_.size() - last ||
                      lead_length(bytes(p_)[last]) == 0;
    }

    // The bytes of one search position at `at`.
    static std::size_t step(std::string_view t, std::size_t at) {
        const std::size_t n = lead_length(bytes(t)[at]);
        const std::size_t rest = t.size() - at;
        return n == 0 ? 1 : (n < rest ? n : rest);
    }

    // The byte offset of the first match at or after the search position
    // `from` (a byte offset where a position begins), or npos; *skipped
    // (when given) grows by the positions passed over before the match.
    std::size_t find(const walk &w, std::size_t from, std::size_t *skipped = nullptr) const {
        const std::string_view t = w.text();
        if (p_.empty()) return npos;
        if (w.plain()) {
            // Positions are the characters, which begin at the bytes that
            // are not continuation bytes.
            for (std::size_t at = from; at < t.size();) {
                const std::size_t hit = t.find(p_, at);
                if (hit == npos) return npos;
                if (!continuation(bytes(t)[hit]) && (last_whole_ || hit + p_.size() == t.size())) {
                    if (skipped) *skipped += starts_between(t, from, hit);
                    return hit;
                }
                at = hit + 1;
            }
            return npos;
        }
        std::size_t at = from, positions = 0;
        while (at < t.size()) {
            const std::size_t hit = t.find(p_, at);
            if (hit == npos) return npos;
            while (at < hit) {
                at += step(t, at);
                ++positions;
            }
            if (at == hit && (last_whole_ || hit + p_.size() == t.size())) {
                if (skipped) *skipped += positions;
                return hit;
            }
            if (at == hit) {  // its last character is longer in the text
                at += step(t, at);
                ++positions;
            }
        }
        return npos;
    }

    std::size_t size() const { return p_.size(); }

private:
    std::string_view p_;
    bool last_whole_ = true;
};

// Packs the bytes of one character into an integer, the first byte highest.
inline t_atom_long packed(std::string_view t, std::size_t at, std::size_t n) {
    t_atom_long v = 0;
    for (std::size_t k = 0; k < n; ++k) v = (v << 8) | bytes(t)[at + k];
    return v;
}

}  // namespace qor::objects::values::text

namespace qor::objects::values {

// The text of a string (empty for none); valid while its lock is held.
inline std::string_view text_of(t_string *s) {
    const char *t = s ? string_getptr(s) : nullptr;
    return t ? std::string_view(t, std::strlen(t)) : std::string_view();
}

// A string box's lock slots for one computation: the box lock, inlet strings
// read-locked, outlet strings write-locked. Released by release() or at the
// end of the scope.
class string_slots {
public:
    string_slots(object *x, long inlets, long outlets) : x_(x) { stringobj_lock_direct(x, s_, inlets, outlets); }
    // A box sized from its own arguments (its class stores no counts)
    // releases what it locked by the counts it locked with.
    struct sized_t {};
    static constexpr sized_t sized{};
    string_slots(object *x, long inlets, long outlets, sized_t) : x_(x), own_(true) {
        inlets_ = inlets < ARRAYOBJ_MAX_INLETS ? inlets : ARRAYOBJ_MAX_INLETS;
        outlets_ = outlets < ARRAYOBJ_MAX_OUTLETS ? outlets : ARRAYOBJ_MAX_OUTLETS;
        stringobj_lock_direct(x, s_, inlets_, outlets_);
    }
    ~string_slots() { release(); }
    string_slots(const string_slots &) = delete;
    string_slots &operator=(const string_slots &) = delete;

    void release() {
        if (x_ && own_) {
            if (t_systhread_mutex m = box_mutex(x_)) systhread_mutex_unlock(m);
            for (long i = 0; i < inlets_; ++i)
                if (s_[i]) string_rdunlock(s_[i]);
            for (long i = 0; i < outlets_; ++i)
                if (s_[8 + i]) string_wrunlock(s_[8 + i]);
        } else if (x_) {
            stringobj_unlock(x_, s_);
        }
        x_ = nullptr;
    }
    t_string *in(long i) const { return s_[i]; }
    t_string *out(long i) const { return s_[8 + i]; }
    std::string_view text(long i) const { return text_of(s_[i]); }
    // Sets outlet i's text to n bytes of t.
    void set(long i, const char *t, std::size_t n) const {
        string_clear_nolock(out(i));
        if (n) string_append_len_nolock(out(i), t, static_cast<long>(n));
    }
    void set(long i, std::string_view t) const { set(i, t.data(), t.size()); }
    void set(long i, const std::string &t) const { set(i, t.data(), t.size()); }

private:
    object *x_;
    bool own_ = false;
    long inlets_ = 0, outlets_ = 0;
    t_string *s_[ARRAYOBJ_LOCK_SLOTS] = {};
};

// Makes a box's string inlet and outlet records by its class's counts.
void setup_string_box(object *x);

// Sends the string message of string outlet i (its record's name).
void send_string_outlet(object *x, long i);

// The text of creation atoms as string inlets take it ("emptystring" the
// empty text), in a new block freed with sysmem_freeptr.
char *args_text(long ac, atom *av);
// Replaces the text of string inlet i.
void set_inlet_text(object *x, long i, const char *text);
// The creation atoms before the first attribute name.
long plain_args(long ac, atom *av);

struct box_method {
    method fn;
    const char *name;
    short type;
};

// A class of the family: class_new, the string input road with the given
// counts ("dictionary" and "array" not understood; `without` leaves out the
// input methods of its bits), then the methods.
qorclass *string_class(const char *name, method ctor, method freefn, long size, std::initializer_list<short> args,
                       long inlets, long outlets, std::initializer_list<box_method> methods, long without = 0);
// Registers the class in "box" and its aliases after it.
void register_string_class(qorclass *c, std::initializer_list<const char *> aliases = {});
// Adds an "onoff" char attribute at the offset with a label.
void add_onoff_attr(qorclass *c, const char *name, long offset, const char *label);

using name_list = std::span<const char *const>;

// The index of a box name among the names of its class (0 when not found).
long variant_of(symbol *s, name_list names);

// Names of variants by index, for helpname and assist.
inline const char *nth(name_list names, long i) {
    return i >= 0 && static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "";
}

}  // namespace qor::objects::values

// The family's registration functions, in the order string_internals_init
// runs them.
void string_concat_init();
void string_rotate_init();
void string_reverse_init();
void string_length_init();
void string_split_init();
void string_iter_init();
void string_tosymbol_init();
void string_toarray_init();
void string_indexof_init();
void string_compare_init();
void string_index_init();
void string_replace_init();
void string_substring_init();
void string_remove_init();
void string_startswith_init();
void string_trim_init();
void string_toupper_init();
void string_frombytes_init();
void string_prepend_init();
void string_withpass_init();
void string_regexp_init();
void string_sprintf_init();
void array_join_init();
