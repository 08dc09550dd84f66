// The checks of the string boxes that walk text by characters, shared by the
// fuzz target and the tests in tests/objects.
//
// The input: byte 0 and byte 1 are two positions (signed), byte 2 the length
// of a pattern that follows, and the rest is the text; zero bytes are left
// out of both, so any bytes else (not only UTF-8) reach the boxes (the word
// emptystring, alone, arrives as the empty text). What must
// hold, for every box below fed the text (and the positions, the pattern):
//   - no box sends a byte that is not in its input, nor more bytes than it;
//   - what it sends agrees with the characters the kernel counts
//     (charset_utf8_count): the length, the characters and their packed
//     values, the reversed, rotated, split, indexed and cut texts;
//   - the search boxes (indexof, replace, replaceall, toarray) agree with a
//     plain position-by-position search written here from the description.
// The boxes are made once and kept: their state between inputs is part of
// what is fuzzed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "string_text.h"

namespace qor::fuzz {

// One message as it left a box. The recorders of one run append to the same log, so entries stand
// in order of arrival, whichever outlet they came from.
struct walk_entry {
    long outlet;
    char kind;  // 's' string value, 'a' array value (elements in parts), 'i' int, 'm' message
    std::string text;
    // Holds the value for kind 'i'; the other kinds leave it at 0.
    t_atom_long number;
    std::vector<std::string> parts;
};

// A receiver object connected to one outlet. The object header comes first so that a pointer to
// the recorder also serves as an object pointer. The log is borrowed and must outlive the
// recorder.
struct walk_recorder {
    object ob;
    std::vector<walk_entry> *log;
    long outlet;
};

inline void walk_string(walk_recorder *x, symbol *, long ac, atom *av) {
    // The placeholder stays when the message is not exactly one symbol naming a registered string,
    // so a bad value shows up in the comparison instead of being skipped.
    walk_entry e{x->outlet, 's', "<unregistered>", 0, {}};
    if (ac == 1 && av[0].type == ATOM_SYM)
        if (t_string *s = stringobj_findregistered_retain(av[0].value.w_sym)) {
            e.text = qor::test::locked_text(s);
            stringobj_release(s);
        }
    x->log->push_back(e);
}

inline void walk_array(walk_recorder *x, symbol *, long ac, atom *av) {
    walk_entry e{x->outlet, 'a', "", 0, {}};
    if (ac == 1 && av[0].type == ATOM_SYM)
        if (t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym)) {
            // The read lock covers the whole copy, so count and atoms stay consistent; the array
            // is released only after the unlock.
            atomarray_rdlock(a);
            for (long i = 0; i < a->count; ++i) {
                const atom &el = a->atoms[i];
                // An element that is no object still gets a place in parts, so the number of parts
                // equals the array's count.
                e.parts.push_back(el.type == ATOM_OBJ && el.value.w_obj
                                      ? qor::test::locked_text(reinterpret_cast<t_string *>(el.value.w_obj))
                                      : "<not a string>");
            }
            atomarray_rdunlock(a);
            arrayobj_release(a);
        }
    x->log->push_back(e);
}

inline void walk_int(walk_recorder *x, t_atom_long n) { x->log->push_back({x->outlet, 'i', "", n, {}}); }

// Catches lists and other selectors without a method of their own. Arguments are dropped: the
// entry is there to upset the expected number of messages, and its name helps when debugging.
inline void walk_message(walk_recorder *x, symbol *s, long, atom *) {
    x->log->push_back({x->outlet, 'm', s ? s->name : "", 0, {}});
}

// Builds the class on the first call and returns the same one afterwards. It has no constructor,
// so whoever calls object_alloc must set log and outlet before connecting the recorder.
inline qorclass *walk_recorder_class() {
    static qorclass *c = [] {
        auto m = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qorclass *k = class_new("fuzz_walk_recorder", nullptr, nullptr, sizeof(walk_recorder), nullptr, 0);
        class_addmethod(k, m(walk_string), "string", ARG_ATOMS, 0);
        class_addmethod(k, m(walk_array), "array", ARG_ATOMS, 0);
        class_addmethod(k, m(walk_int), "int", ARG_LONG, 0);
        class_addmethod(k, m(walk_message), "anything", ARG_ATOMS, 0);
        class_addmethod(k, m(walk_message), "list", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// --- The reference: the search as described, one position at a time ---------------------------

constexpr std::size_t kNotFound = std::string::npos;

// Bytes from one position to the next. A length of zero or less counts as one byte, so each loop
// that steps by it moves forward and ends. The result may reach past the end of a text cut inside
// a character.
inline std::size_t position_length(const std::string &t, std::size_t at) {
    const long n = charset_utf8_char_bytelength(const_cast<char *>(t.c_str() + at));
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// Returns a byte offset, not a character count; from must be the start of a character. An empty
// pattern is never found. In "aéb" the search for "b" tries offsets 0, 1 and 3 and returns 3,
// since é takes two bytes.
inline std::size_t reference_find(const std::string &t, const std::string &p, std::size_t from) {
    if (p.empty()) return kNotFound;
    for (std::size_t at = from; at < t.size(); at += position_length(t, at)) {
        std::size_t i = at, j = 0;
        bool match = true;
        while (match && j < p.size()) {
            // The text ended before the pattern did. Leaving here also keeps compare from being
            // given a start beyond the text.
            if (i >= t.size()) {
                match = false;
                break;
            }
            const std::size_t a = position_length(t, i), b = position_length(p, j);
            // Both the length and the bytes must agree, so a match covers whole characters;
            // compare itself stops at the end of either string.
            match = a == b && t.compare(i, a, p, j, b) == 0;
            i += a;
            j += b;
        }
        if (match) return at;
    }
    return kNotFound;
}

// Turns the byte offset into a character position by walking the same steps as the search: in
// "aéb", "b" is at byte 3 but at position 2. Gives -1 when there is no hit.
inline long reference_index(const std::string &t, const std::string &p) {
    const std::size_t hit = reference_find(t, p, 0);
    if (hit == kNotFound) return -1;
    long positions = 0;
    for (std::size_t at = 0; at < hit; at += position_length(t, at)) ++positions;
    return positions;
}

// Searching resumes in the source after the matched pattern, so inserted text is never searched
// again. "abab" with "ab" replaced by "<R>" gives "<R><R>" when all is set, else "<R>ab". An empty
// pattern returns the text unchanged.
inline std::string reference_replace(const std::string &t, const std::string &p, const std::string &by, bool all) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t hit = reference_find(t, p, 0); hit != kNotFound;
         hit = all ? reference_find(t, p, copied) : kNotFound) {
        out += t.substr(copied, hit - copied) + by;
        copied = hit + p.size();
    }
    return out + t.substr(copied);
}

// --- The boxes -----------------------------------------------------------------------------------

struct walk_box {
    object *x = nullptr;
    std::vector<walk_recorder *> recorders;
};

// The recorders keep the address of log, so a fixture must not be copied or moved once its boxes
// exist. The two strings keep their registered names for life; only their contents change with
// each input.
struct walk_fixture {
    std::vector<walk_entry> log;
    t_string *text = nullptr, *pattern = nullptr;
    symbol *text_name = nullptr, *pattern_name = nullptr;
    walk_box length, reverse, rotate, split, index, substring, slice, remove, chars, bytes, utf8, indexof, replace,
        replaceall, toarray, splitchars;

    // Connects one recorder to each outlet. When the box cannot be created, x stays null and no
    // recorders are made.
    walk_box make(const char *name, const char *args = nullptr) {
        walk_box b;
        atom a;
        if (args) atom_setsym(&a, gensym(args));
        b.x = static_cast<object *>(object_new_typed(gensym("box"), gensym(name), args ? 1 : 0, args ? &a : nullptr));
        if (!b.x) return b;
        for (long i = 0, n = outlet_count(b.x); i < n; ++i) {
            auto *r = static_cast<walk_recorder *>(object_alloc(walk_recorder_class()));
            r->log = &log;
            r->outlet = i;
            outlet_add(outlet_nth(b.x, i), &r->ob);
            b.recorders.push_back(r);
        }
        return b;
    }

    walk_fixture() {
        text = stringobj_register(string_new_lock(""), &text_name);
        pattern = stringobj_register(string_new_lock(""), &pattern_name);
        length = make("string.length");
        reverse = make("string.reverse");
        rotate = make("string.rotate");
        split = make("string.split");
        index = make("string.index");
        substring = make("string.substring");
        slice = make("string.slice");
        remove = make("string.remove");
        chars = make("string.chars");
        bytes = make("string.bytes");
        utf8 = make("string.utf8");
        indexof = make("string.indexof");
        replace = make("string.replace");
        replaceall = make("string.replaceall");
        toarray = make("string.toarray");
        // Gets its pattern as a creation argument and never through an inlet, unlike toarray
        // above, so both ways of asking for single characters are covered.
        splitchars = make("string.toarray", "emptystring");
    }

    static void send(object *to, const char *selector, long ac, atom *av) {
        object_method_typed(to, gensym(selector), ac, av, nullptr);
    }
    static void send_int(object *x, long inlet, t_atom_long v) {
        atom a;
        atom_setlong(&a, v);
        send(static_cast<object *>(inlet_nth(x, inlet)), "int", 1, &a);
    }
    // The registered text or pattern into an inlet, by name.
    void send_value(object *x, long inlet, symbol *name) {
        atom a;
        atom_setsym(&a, name);
        send(inlet ? static_cast<object *>(inlet_nth(x, inlet)) : x, "string", 1, &a);
    }
    // Hands over the entries and leaves log empty but at the same address, which the recorders
    // rely on.
    std::vector<walk_entry> take() {
        std::vector<walk_entry> out;
        out.swap(log);
        return out;
    }
};

// The first call creates the boxes, so the kernel must be running by then. The fixture is on the
// heap and never deleted, so no destructor touches kernel objects at exit.
inline walk_fixture &walk_boxes() {
    static walk_fixture *f = new walk_fixture();  // kept for the process's life
    return *f;
}

// Takes a copy, so the caller's text keeps its order. Two sorted texts are equal exactly when they
// hold the same bytes the same number of times.
inline std::string sorted(std::string s) {
    std::sort(s.begin(), s.end());
    return s;
}

// True when every byte of out (as a multiset) is among the bytes of from.
inline bool bytes_within(const std::string &out, const std::string &from) {
    if (out.size() > from.size()) return false;
    const std::string a = sorted(out), b = sorted(from);
    // std::includes needs both ranges sorted and respects repeats: "aa" is not within "ab".
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// True when out is a beginning of t followed by an end of t.
inline bool head_and_tail(const std::string &out, const std::string &t) {
    // Without this check the loops below could index beyond t.
    if (out.size() > t.size()) return false;
    std::size_t head = 0, tail = 0;
    while (head < out.size() && out[head] == t[head]) ++head;
    while (tail < out.size() && out[out.size() - 1 - tail] == t[t.size() - 1 - tail]) ++tail;
    // The two runs may overlap, hence "at least": "ad" from "abcd" gives 1 + 1 and passes, "ac"
    // gives 1 + 0 and fails, and "aaa" from itself gives 3 + 3.
    return head + tail >= out.size();
}

// Returns at the first check that fails, with a text naming it, or "" when all hold. In each check
// the left inlet is fed last, because it makes the box compute with what the other inlets hold.
inline std::string string_walk_check(const std::uint8_t *data, std::size_t size) {
    if (size < 3) return "";
    // The bytes are read as signed, so positions run from -128 to 127; 0xFF becomes -1.
    const auto p = static_cast<std::int8_t>(data[0]), q = static_cast<std::int8_t>(data[1]);
    // The pattern length is cut to what is left: with 5 bytes of input and a length byte of 10,
    // the pattern takes 2 bytes and the text is empty.
    const std::size_t k = std::min<std::size_t>(data[2], size - 3);
    std::string pat(reinterpret_cast<const char *>(data) + 3, k),
        t(reinterpret_cast<const char *>(data) + 3 + k, size - 3 - k);
    // The texts travel as C strings, where a zero byte would end them early and make them differ
    // from the copies compared here.
    pat.erase(std::remove(pat.begin(), pat.end(), '\0'), pat.end());
    t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());
    // A string value whose text is the placeholder word arrives as the empty text.
    for (std::string *s : {&pat, &t})
        if (*s == "emptystring") s->clear();

    walk_fixture &f = walk_boxes();
    string_replace(f.text, t.c_str());
    string_replace(f.pattern, pat.c_str());
    long counted_bytes = 0;
    const long chars = charset_utf8_count(const_cast<char *>(t.c_str()), &counted_bytes);
    // The part of the text that the kernel's count covers. Boxes that deal in counted characters
    // are held to this prefix, the ones that must carry every byte to t.
    const std::string prefix = t.substr(0, static_cast<std::size_t>(counted_bytes));
    // Drops entries left by an earlier input that returned early, so the counts below belong to
    // this input alone.
    f.take();

    // Moves the log into got and checks the number of entries, so the indexing after a successful
    // call stays in range.
    auto one = [&](const char *what, std::size_t n, std::vector<walk_entry> &got) -> std::string {
        got = f.take();
        return got.size() == n ? "" : std::string(what) + ": " + std::to_string(got.size()) + " messages";
    };
    std::vector<walk_entry> got;
    std::string failure;

    f.send_value(f.length.x, 0, f.text_name);
    if (!(failure = one("length", 1, got)).empty()) return failure;
    if (got[0].number != chars) return "length " + std::to_string(got[0].number);

    f.send_value(f.reverse.x, 0, f.text_name);
    if (!(failure = one("reverse", 1, got)).empty()) return failure;
    if (got[0].text.size() != prefix.size() || sorted(got[0].text) != sorted(prefix)) return "reverse: other bytes";

    f.send_int(f.rotate.x, 1, p);
    f.send_value(f.rotate.x, 0, f.text_name);
    if (!(failure = one("rotate", 1, got)).empty()) return failure;
    if (sorted(got[0].text) != sorted(t)) return "rotate: other bytes";

    f.send_int(f.split.x, 1, p);
    f.send_value(f.split.x, 0, f.text_name);
    if (!(failure = one("split", 2, got)).empty()) return failure;
    // The later part of the text arrives first, so the parts are joined in reverse order of
    // arrival.
    if (got[1].text + got[0].text != t) return "split: the parts are not the text";

    f.send_int(f.index.x, 1, p);
    f.send_value(f.index.x, 0, f.text_name);
    got = f.take();
    // One message means that no element was at the position and the text passes unchanged; two
    // mean the rest, then the element taken out.
    if (got.size() == 1) {
        if (got[0].text != t) return "index: without an element, not the text";
    } else if (got.size() == 2) {
        const std::string &rest = got[0].text, &element = got[1].text;
        if (rest.size() + element.size() != prefix.size() || sorted(rest + element) != sorted(prefix) ||
            prefix.find(element) == std::string::npos)
            return "index: other bytes";
    } else {
        return "index: " + std::to_string(got.size()) + " messages";
    }

    for (walk_box *b : {&f.substring, &f.slice}) {
        atom range[2];
        atom_setlong(range, p);
        atom_setlong(range + 1, q);
        // A q of zero sends p alone, so the list with a single position is exercised too.
        walk_fixture::send(static_cast<object *>(inlet_nth(b->x, 1)), "list", q ? 2 : 1, range);
        f.send_value(b->x, 0, f.text_name);
        if (!(failure = one("substring", 1, got)).empty()) return failure;
        if (!bytes_within(got[0].text, prefix)) return "substring: other bytes";
    }

    f.send_int(f.remove.x, 1, p);
    f.send_int(f.remove.x, 2, q);
    f.send_value(f.remove.x, 0, f.text_name);
    if (!(failure = one("remove", 1, got)).empty()) return failure;
    // Removing one range can only leave what stood before it and what stood after it.
    if (!head_and_tail(got[0].text, prefix)) return "remove: not a beginning and an end of the text";

    f.send_value(f.chars.x, 0, f.text_name);
    // The number of messages depends on the text, and an empty one gives none, so the count is
    // compared with chars below.
    got = f.take();
    std::string joined;
    for (const walk_entry &e : got) joined += e.text;
    if (static_cast<long>(got.size()) != chars || joined != prefix) return "chars: not the characters";

    f.send_value(f.bytes.x, 0, f.text_name);
    got = f.take();
    // Text "ab" must give 97, 98 and a closing 0. The size is tested first, so back() is not
    // reached on an empty list.
    if (got.size() != t.size() + 1 || got.back().number != 0) return "bytes: not every byte and 0";
    for (std::size_t i = 0; i < t.size(); ++i)
        if (got[i].number != static_cast<unsigned char>(t[i])) return "bytes: another byte";

    f.send_value(f.utf8.x, 0, f.text_name);
    got = f.take();
    if (static_cast<long>(got.size()) != chars + 1 || got.back().number != 0) return "utf8: not every character";
    joined.clear();
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        std::string c;
        // Unpacks a character whose first byte is the highest in the number: 0xC3A9 yields A9,
        // then C3 in front of it, which is é again.
        for (t_atom_long v = got[i].number; v; v >>= 8) c.insert(c.begin(), static_cast<char>(v & 0xFF));
        joined += c;
    }
    if (joined != prefix) return "utf8: the packed values are not the characters";

    // The roles are swapped here: the text waits in inlet 1 and the pattern on the left starts the
    // search.
    f.send_value(f.indexof.x, 1, f.text_name);
    f.send_value(f.indexof.x, 0, f.pattern_name);
    if (!(failure = one("indexof", 1, got)).empty()) return failure;
    if (got[0].number != reference_index(t, pat)) return "indexof " + std::to_string(got[0].number);

    for (walk_box *b : {&f.replace, &f.replaceall}) {
        f.send_value(b->x, 1, f.pattern_name);
        // The replacement is sent as a bare message, with the text as the selector and no
        // arguments.
        walk_fixture::send(static_cast<object *>(inlet_nth(b->x, 2)), "<R>", 0, nullptr);
        f.send_value(b->x, 0, f.text_name);
        if (!(failure = one("replace", 1, got)).empty()) return failure;
        if (got[0].text != reference_replace(t, pat, "<R>", b == &f.replaceall)) return "replace: another text";
    }

    f.send_value(f.toarray.x, 1, f.pattern_name);
    f.send_value(f.toarray.x, 0, f.text_name);
    if (!(failure = one("toarray", 1, got)).empty()) return failure;
    std::vector<std::string> expected;
    // An empty pattern splits the text into its characters.
    if (pat.empty()) {
        for (std::size_t at = 0; at < prefix.size(); at += position_length(prefix, at))
            expected.push_back(prefix.substr(at, position_length(prefix, at)));
    } else {
        std::size_t copied = 0;
        for (std::size_t hit = reference_find(t, pat, 0); hit != kNotFound; hit = reference_find(t, pat, copied)) {
            expected.push_back(t.substr(copied, hit - copied));
            copied = hit + pat.size();
        }
        // With "," the text "a,b," gives "a" and "b" and no empty element at the end, while ",a"
        // gives an empty one first. copied is 0 only without a hit; then the whole text is one
        // element, even when empty.
        if (copied == 0 || copied < t.size()) expected.push_back(t.substr(copied));
    }
    if (got[0].parts != expected) return "toarray: other elements";

    f.send_value(f.splitchars.x, 0, f.text_name);
    if (!(failure = one("toarray of characters", 1, got)).empty()) return failure;
    joined.clear();
    for (const std::string &s : got[0].parts) joined += s;
    // The joined text alone would not reveal a cut in the wrong place, so the number of elements
    // is compared as well.
    if (static_cast<long>(got[0].parts.size()) != chars || joined != prefix) return "toarray: not the characters";
    return "";
}

}  // namespace qor::fuzz
