// OSC 1.0: the growable bundle buffer, atoms to messages, messages and bundles
// to atoms and dictionaries, address pattern matching, and the shared packet
// object.
//
// The readers take every size from the bytes as a claim to be checked: a
// string must end inside its message, a blob or element must fit in what
// holds it, and bundles nest at most OSC_MAX_BUNDLE_DEPTH deep. The first
// failure is kept and posted once by the entry point that was called.
#include "qor/qor_osc.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

using qor::kernel::as_method;

namespace {

// The terminator is part of the tag, so the eight-byte compare in is_bundle refuses a longer
// address such as "#bundles".
constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
// Eight bytes of tag and eight of time tag; the first element's size word comes right after.
constexpr long kBundleHeader = 16;

// Room of a zero-terminated text of n characters, padded to a multiple of 4.
constexpr long padded_text(long n) { return (n & ~3L) + 4; }
// Room of n bytes of blob content, padded to a multiple of 4.
constexpr long padded_bytes(long n) { return (n + 3) & ~3L; }

// The size is tested first, so content shorter than the tag is not read past its end. Only the tag
// is looked at here, not whether the whole header is present.
bool is_bundle(const char *p, long size) { return size >= 8 && std::memcmp(p, kBundleTag, 8) == 0; }

// Copies through memcpy because the offset inside a caller's buffer need not be aligned. The wire
// order is big-endian: the bytes 00 00 01 00 read as 256.
uint32_t read_u32(const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// The counterpart of read_u32: p may be unaligned and must have room for four bytes.
void write_u32(char *p, uint32_t v) {
    v = htonl(v);
    std::memcpy(p, &v, 4);
}

// --- Reading --------------------------------------------------------------------------------

enum class failure { none, unsupported, malformed };

// Carries the first failure up through the mutually recursive readers, which get it by reference.
// An entry point makes one for each call, and append_element makes its own for each message, so
// that it can judge that message's failure before passing it on.
struct reader {
    failure kind = failure::none;
    std::string error;

    // Keeps only the first failure, which is the innermost cause; later calls change nothing. It
    // returns -1 so that a reader can fail and return in one statement. The format positions are 3
    // and 4 because the hidden this counts as the first parameter. Text beyond 255 characters is
    // cut.
    long fail(failure k, const char *fmt, ...) QOR_PRINTF(3, 4) {
        if (kind == failure::none) {
            char text[256];
            va_list args;
            va_start(args, fmt);
            std::vsnprintf(text, sizeof text, fmt, args);
            va_end(args);
            kind = k;
            error = text;
        }
        return -1;
    }
    // Posts the kept failure once, from the entry point.
    long report(long result) const {
        if (result != 0 && kind != failure::none) object_error(nullptr, "osc: %s", error.c_str());
        return result;
    }
};

// The length of the text at offset in [0, size), and through next the offset
// after its padding, which must lie within size too. False when the text has
// no terminator there or its padding runs past size.
bool text_at(const char *base, long size, long offset, long *length, long *next) {
    // Keeps the length given to memchr above zero. An offset equal to size, as after the last
    // argument, means there is no text.
    if (offset >= size) return false;
    const void *end = std::memchr(base + offset, 0, static_cast<size_t>(size - offset));
    if (!end) return false;
    *length = static_cast<const char *>(end) - (base + offset);
    *next = offset + padded_text(*length);
    // Padding counts as part of the text: "/abc" has four characters and takes eight bytes, so a
    // message that stops right after its first terminator is refused. On success next can serve as
    // an offset without another check.
    return *next <= size;
}

// Frees the objects of the first ac atoms and the block.
void free_atoms(t_atom_long ac, atom *av) {
    // There is no block when reading failed before the atoms were allocated, so callers can free
    // after any failure without asking how far it got.
    if (!av) return;
    for (t_atom_long i = 0; i < ac; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj) object_free(av[i].value.w_obj);
    sysmem_freeptr(av);
}

// Declared ahead because the readers call each other: a bundle holds messages, a message can hold
// a blob, and a blob is read as a bundle or a message again.
long read_bundle(reader &r, const char *bundle, long size, t_dictionary *d, int depth);
long read_message(reader &r, const char *msg, long size, symbol **address, t_atom_long *ac, atom **av, int depth);

// The content of a blob: a bundle's messages, or one message's atoms under
// its address, in a new dictionary.
long read_blob(reader &r, const char *content, long n, int depth, t_dictionary **out) {
    *out = nullptr;
    // Every way from one blob to a deeper one passes this test with a depth one higher, which
    // bounds the recursion however the input is nested.
    if (depth >= OSC_MAX_BUNDLE_DEPTH)
        return r.fail(failure::malformed, "blobs and bundles nested deeper than %d", OSC_MAX_BUNDLE_DEPTH);
    t_dictionary *d = dictionary_new();
    // Running out of memory is kept as malformed, not unsupported, so that append_element fails
    // the whole bundle instead of leaving out one message.
    if (!d) return r.fail(failure::malformed, "no memory for a blob's dictionary");
    long result;
    if (is_bundle(content, n)) {
        result = read_bundle(r, content, n, d, depth + 1);
    } else {
        // Stays null until read_message has found the address, and is used below only when the
        // whole message was read.
        symbol *address = nullptr;
        t_atom_long ac = 0;
        atom *av = nullptr;
        result = read_message(r, content, n, &address, &ac, &av, depth + 1);
        if (result == 0 && dictionary_appendatoms(d, address, static_cast<long>(ac), av) == 0)
            sysmem_freeptr(av);  // the objects now belong to the dictionary
        else
            free_atoms(ac, av);
    }
    // Drops the dictionary with whatever a bundle had already put into it, so a caller gets a
    // complete dictionary or null.
    if (result != 0) {
        object_free(d);
        return -1;
    }
    *out = d;
    return 0;
}

// The arguments of the message of size bytes at msg. *av is handed out
// whenever it was made, also on failure, with the atoms made so far counted.
long read_arguments(reader &r, const char *msg, long size, long tags_at, t_atom_long *ac, atom **av, int depth) {
    long ntags = 0, at = 0;
    // An address with nothing after it is refused. A tag string that is present but empty is
    // accepted further down and gives no atoms.
    if (tags_at >= size) return r.fail(failure::malformed, "message without a type tag string");
    if (!text_at(msg, size, tags_at, &ntags, &at))
        return r.fail(failure::malformed, "type tag string without terminator at byte %ld", tags_at);
    const char *tags = msg + tags_at;
    if (ntags > 0 && tags[0] != ',')
        return r.fail(failure::malformed, "type tag string does not begin with ','");
    // The count includes the leading comma, so there is one atom more than there are arguments:
    // ",if" has length 3 and fills two. The minimum of one keeps an empty tag string from asking
    // for a block of zero bytes.
    atom *out = reinterpret_cast<atom *>(sysmem_newptrclear(sizeof(atom) * static_cast<unsigned long>(ntags > 0 ? ntags : 1)));
    if (!out) return r.fail(failure::malformed, "no memory for %ld atoms", ntags);
    *av = out;
    // Starts past the comma. Tags and data are walked in step: i names the tag, at is the offset
    // of its bytes and never goes beyond size.
    for (long i = 1; i < ntags; ++i) {
        const char tag = tags[i];
        // The slot counts only once ++*ac is reached at the foot of the loop. An argument that
        // fails halfway is therefore outside the range that free_atoms walks.
        atom &a = out[*ac];
        switch (tag) {
            case 'i':
            case 'f':
                // Comparing what is left, rather than at plus the width, cannot overflow. The
                // other argument types use the same form.
                if (size - at < 4) return r.fail(failure::malformed, "argument '%c' at byte %ld runs past the end", tag, at);
                if (tag == 'i') {
                    // The cast to a signed 32-bit value comes before widening, so that FF FF FF FF
                    // becomes -1 and not 4294967295.
                    atom_setlong(&a, static_cast<int32_t>(read_u32(msg + at)));
                } else {
                    // The byte order is put right on the integer first; only then are the bits
                    // copied into a float, which avoids reading one type through a pointer to
                    // another.
                    const uint32_t bits = read_u32(msg + at);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    atom_setfloat(&a, f);
                }
                at += 4;
                break;
            case 'd': {
                if (size - at < 8) return r.fail(failure::malformed, "argument 'd' at byte %ld runs past the end", at);
                // The high word comes first on the wire. Each half is converted by itself and then
                // joined, so the result does not depend on the machine's byte order.
                const uint64_t bits = (static_cast<uint64_t>(read_u32(msg + at)) << 32) | read_u32(msg + at + 4);
                double v;
                std::memcpy(&v, &bits, 8);
                atom_setfloat(&a, v);
                at += 8;
                break;
            }
            case 's': {
                long n = 0, next = 0;
                if (!text_at(msg, size, at, &n, &next))
                    return r.fail(failure::malformed, "string at byte %ld without terminator or padding", at);
                // string_new gets no length and relies on the terminator that text_at has just
                // found inside the message. The text becomes an object, not a symbol, so whoever
                // takes the atoms must free it.
                t_string *s = string_new(msg + at);
                if (!s) return r.fail(failure::malformed, "no memory for a string");
                atom_setobj(&a, s);
                at = next;
                break;
            }
            case 'b': {
                if (size - at < 4) return r.fail(failure::malformed, "blob size at byte %ld runs past the end", at);
                const int32_t n = static_cast<int32_t>(read_u32(msg + at));
                // The padding must fit as well as the content: a blob of 5 bytes needs 8 after its
                // size word, so at moves on by 12. The sign is tested first, since a negative size
                // would otherwise pass the comparison.
                if (n < 0 || padded_bytes(n) > size - at - 4)
                    return r.fail(failure::malformed, "blob of %ld bytes at byte %ld runs past the end of %ld",
                                  static_cast<long>(n), at, size);
                t_dictionary *d = nullptr;
                // The blob's own size is passed, without its padding. The cause of a failure is
                // already kept in r, so nothing is added here.
                if (read_blob(r, msg + at + 4, n, depth, &d) != 0) return -1;
                atom_setobj(&a, d);
                at += 4 + padded_bytes(n);
                break;
            }
            default:
                // The width of an unknown tag's data is not known, so the arguments after it
                // cannot be located and the message ends here. The separate kind lets a bundle
                // carry on without this message.
                return r.fail(failure::unsupported, "unsupported type tag '%c'", tag);
        }
        ++*ac;
    }
    return 0;
}

long read_message(reader &r, const char *msg, long size, symbol **address, t_atom_long *ac, atom **av, int depth) {
    *ac = 0;
    *av = nullptr;
    // Both outputs were cleared first, so a caller may hand them to free_atoms after any failure,
    // even one before the block exists.
    long length = 0, tags_at = 0;
    if (!msg || size <= 0 || !text_at(msg, size, 0, &length, &tags_at))
        return r.fail(failure::malformed, "address without terminator in a message of %ld bytes", size);
    // Set before the arguments are read, so that append_element can name the message in its
    // warning when an argument fails.
    if (address) *address = gensym(msg);
    return read_arguments(r, msg, size, tags_at, ac, av, depth);
}

// Appends one message (an element of a bundle) to d. A message with a type
// tag that is not read is left out; a malformed one fails the bundle.
long append_element(reader &r, const char *msg, long size, t_dictionary *d, int depth) {
    symbol *address = nullptr;
    t_atom_long ac = 0;
    atom *av = nullptr;
    // A separate reader, because a failure kept in r would stay there: after a message that is
    // merely left out, r must still be free to record a later malformed one.
    reader element;
    const long result = read_message(element, msg, size, &address, &ac, &av, depth);
    if (result != 0) {
        free_atoms(ac, av);
        // This covers an unsupported tag in a message nested directly in a blob too, which leaves
        // out the outer message. If the blob holds a bundle, the inner call comes here first and
        // only the inner message is lost.
        if (element.kind == failure::unsupported) {
            object_warn(nullptr, "osc: bundle message %s left out: %s", address ? address->name : "",
                        element.error.c_str());
            return 0;
        }
        // Nothing is overwritten: an earlier malformed element would have ended the bundle before
        // this one was reached.
        r.kind = element.kind;
        r.error = element.error;
        return -1;
    }
    // A single argument is stored as a plain value and any other number as an atom array: "/a"
    // with 5 is read back as the value 5, "/a" with 5 and 6 as two atoms.
    const long stored = ac == 1 ? dictionary_appendatom(d, address, av) : dictionary_appendatoms(d, address, static_cast<long>(ac), av);
    if (stored == 0)
        sysmem_freeptr(av);
    else
        free_atoms(ac, av);
    return 0;
}

long read_bundle(reader &r, const char *bundle, long size, t_dictionary *d, int depth) {
    // A header alone, or less, has no elements and reads as an empty bundle. This comes before d
    // is touched, which is why the entry point accepts a null dictionary for such input.
    if (!bundle || size <= kBundleHeader) return 0;
    if (size % 4) return r.fail(failure::malformed, "bundle of %ld bytes, not a multiple of 4", size);
    if (!is_bundle(bundle, size)) return r.fail(failure::malformed, "bundle does not begin with \"#bundle\"");
    if (depth >= OSC_MAX_BUNDLE_DEPTH)
        return r.fail(failure::malformed, "bundles nested deeper than %d", OSC_MAX_BUNDLE_DEPTH);
    // The time tag in the header is skipped, not read. Each turn then takes a size word and that
    // many bytes: an element of 12 bytes at offset 16 leads to the next size word at 32.
    long at = kBundleHeader;
    while (at < size) {
        if (size - at < 4) return r.fail(failure::malformed, "element size at byte %ld runs past the end", at);
        const int32_t n = static_cast<int32_t>(read_u32(bundle + at));
        // The size is refused at zero or below before it is compared and added, so at moves
        // forward on every turn and the loop ends.
        if (n <= 0) return r.fail(failure::malformed, "element at byte %ld has size %ld", at, static_cast<long>(n));
        if (n > size - at - 4)
            return r.fail(failure::malformed, "element of %ld bytes at byte %ld runs past the end of %ld",
                          static_cast<long>(n), at, size);
        const char *element = bundle + at + 4;
        // A nested bundle writes into the same dictionary, so its messages end up flat beside the
        // outer ones. Only a bundle adds a level here; a plain message keeps the depth, and a blob
        // inside it is counted by read_blob.
        const long result = is_bundle(element, n) ? read_bundle(r, element, n, d, depth + 1)
                                                  : append_element(r, element, n, d, depth);
        if (result != 0) return -1;
        at += 4 + n;
    }
    return 0;
}

// --- Writing --------------------------------------------------------------------------------

// Grows the block to hold at least needed bytes by doubling; the new part is
// zeroed and the caller's capacity and pointer follow every change.
bool reserve(int32_t *capacity, char **buffer, long needed) {
    // A null block is allocated even when the capacity claims to suffice, so a caller may start
    // with a null pointer.
    if (needed <= *capacity && *buffer) return true;
    // Doubling keeps the number of moves low over many small messages: from 64, a need of 200
    // gives 128 and then 256.
    long grown = *capacity > 0 ? *capacity : 64;
    while (grown < needed) {
        // Tested before doubling, so the capacity stays within its 32-bit field. Pointer and
        // capacity are left unchanged on this refusal.
        if (grown > INT32_MAX / 2) return false;
        grown *= 2;
    }
    char *block = sysmem_resizeptrclear(*buffer, static_cast<unsigned long>(grown));
    if (!block) return false;
    *buffer = block;
    *capacity = static_cast<int32_t>(grown);
    return true;
}

// The JSON text of an object atom, in a handle the caller frees; null when
// the object cannot be written.
t_handle json_of(const atom &a) {
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return nullptr;
    t_handle text = nullptr;
    if (jsonwriter_writeatom(w, &a) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) {
        // The text is detached from the writer before the writer is freed below, so that the
        // handle outlives it and belongs to the caller.
        jsonwriter_detachoutput(w, 1);
    } else {
        // A failure after the handle was fetched must not hand it out, as it has not been detached
        // from the writer.
        text = nullptr;
        cpost("QorAtomsToOSCMessage: dropped invalid OBJ value\n");
    }
    object_free(w);
    return text;
}

// Set once by osc_packet_initclass. It stays null when the class could not be made, and
// osc_packet_new then returns null.
qorclass *s_packet_class = nullptr;

// The namespace in which packets are registered and looked up. Creation and lookup must use the
// same symbol, so both take it from here.
symbol *packet_namespace() {
    static symbol *const s = gensym("osc_packet");
    return s;
}

// One argument as it will be written: its tag and where its bytes come from.
struct argument {
    // Both pointers are borrowed: the atom from the caller's array, the text from a symbol or a
    // JSON handle. They must stay valid until the bytes are written.
    char tag;
    const atom *a;
    const char *text;  // for "s"
};


// --- Pattern matching -------------------------------------------------------------------------

// Depth-first search over pending (pattern offset, address offset) pairs on a
// fixed stack; the pair pushed last is tried first, and the whole search is
// bounded in steps. An element (a character,
// "?", a set in brackets or a group in braces) followed by "#" matches zero or
// more times, trying one more repetition before passing on.
class matcher {
public:
    // The strings are kept as pointers and must outlive the search. Either offset pointer may be
    // null when the caller does not want that position.
    matcher(const char *pattern, const char *address, long *pattern_offset, long *address_offset)
        : pat_(pattern), addr_(address), po_(pattern_offset), ao_(address_offset) {}

    long run() {
        // There is no element before a leading "#" that it could repeat, so such a pattern matches
        // nothing.
        if (pat_[0] == '#') return OSC_MATCH_NONE;
        push(0, 0);
        while (top_ > 0) {
            const pair s = stack_[--top_];
            const long code = follow(s.p, s.a);
            // Tested before the code, because a refused push and a used-up step count both come
            // back from follow as no match.
            if (overflow_) return OSC_MATCH_TOO_MANY;
            // The first answer other than no match ends the search, whether it is a full match, a
            // prefix or an error in the pattern. The order in which alternatives are pushed
            // therefore decides the result.
            if (code != OSC_MATCH_NONE) return code;
        }
        return OSC_MATCH_NONE;
    }

private:
    static constexpr int kStack = 100;
    // Alternatives can multiply ("//" and stars in a row): a search that
    // takes longer than this gives up as having too many.
    static constexpr long kSteps = 100000;
    struct pair {
        long p, a;
    };

    bool push(long p, long a) {
        if (top_ >= kStack) {
            overflow_ = true;
            return false;
        }
        stack_[top_++] = {p, a};
        return true;
    }

    static bool ends_segment(char c) { return c == 0 || c == '/'; }

    // Where the element at pi ends in the pattern (past its "]" or "}"), or
    // -1 when its set or group is not closed in its segment.
    long element_end(long pi) const {
        // Sets and groups must close before the next "/" or the end. In "[]a]" the first "]" is a
        // member, so the set ends after the last one, at 4.
        const char p = pat_[pi];
        if (p != '[' && p != '{') return pi + 1;
        const char close = p == '[' ? ']' : '}';
        long k = pi + 1;
        if (p == '[') {
            if (pat_[k] == '!') ++k;
            if (pat_[k] == ']') ++k;  // a member, not the end
        }
        while (pat_[k] != close) {
            if (ends_segment(pat_[k])) return -1;
            ++k;
        }
        return k + 1;
    }

    // Follows one alternative until it matches, fails (OSC_MATCH_NONE, with
    // any further alternatives pushed) or meets an error in the pattern.
    long follow(long pi, long ai) {
        for (;;) {
            // Counted over the whole search, not for each alternative, since it is the number of
            // alternatives that can explode.
            if (++steps_ > kSteps) {
                overflow_ = true;
                return OSC_MATCH_NONE;
            }
            // Written at the start of each step, so after the search they show where the last step
            // began. For "/a*" against "/a" the pattern offset is 2, at the star, although the
            // star was then passed over.
            if (po_) *po_ = pi;
            if (ao_) *ao_ = ai;
            const char a = addr_[ai];
            // The address is used up, so the rest of the pattern may only hold parts that can
            // match nothing: "/ab#" still matches "/a".
            if (a == 0) {
                // Stars, "#" and elements that may repeat zero times match
                // nothing; a group may still match with an empty alternative.
                for (;;) {
                    while (pat_[pi] == '*' || pat_[pi] == '#') ++pi;
                    // A group is left to the general code below, which tries its alternatives
                    // against the empty rest: "/a{,b}" matches "/a" through the empty one.
                    if (ends_segment(pat_[pi]) || pat_[pi] == '{') break;
                    const long pe = element_end(pi);
                    if (pe < 0 || pat_[pe] != '#') break;
                    pi = pe + 1;
                }
                if (pat_[pi] == 0) return OSC_MATCH_FULL;
                // The pattern goes on with further segments: "/a/b" against "/a" ends here.
                if (pat_[pi] == '/') return OSC_MATCH_ADDRESS_PREFIX;
                if (pat_[pi] != '{') return OSC_MATCH_NONE;
            }
            const char p = pat_[pi];
            // The opposite case: "/a" against "/a/b" is a prefix, while "/a" against "/ab" stops
            // inside a segment and is no match.
            if (p == 0) return a == '/' ? OSC_MATCH_PATTERN_PREFIX : OSC_MATCH_NONE;
            // An address segment that is exactly "*" takes one pattern segment.
            if (a == '*' && p != '/' && (ai == 0 || addr_[ai - 1] == '/') && ends_segment(addr_[ai + 1]) &&
                (pi == 0 || pat_[pi - 1] == '/')) {
                while (!ends_segment(pat_[pi])) ++pi;
                ++ai;
                continue;
            }
            switch (p) {
                case '/':
                    if (pat_[pi + 1] == '#') return OSC_MATCH_REPEAT_AFTER_SLASH;
                    if (a != '/') return OSC_MATCH_NONE;
                    // For "//c" against "/a/b/c" the pairs at address offsets 3 and 5 are pushed,
                    // and 5, the deepest, is tried first. At least one segment is passed over, so
                    // "//c" does not match "/c".
                    if (pat_[pi + 1] == '/') {
                        // "//" passes over one or more whole address segments.
                        for (long j = ai + 1; addr_[j]; ++j)
                            if (addr_[j] == '/' && !push(pi + 2, j + 1)) return OSC_MATCH_NONE;
                        return OSC_MATCH_NONE;
                    }
                    ++pi;
                    ++ai;
                    continue;
                case '*': {
                    // A run of stars, with any "#" among them, counts as one star, which saves
                    // multiplying equal alternatives.
                    long q = pi;
                    while (pat_[q] == '*' || pat_[q] == '#') ++q;
                    long e = ai;
                    while (!ends_segment(addr_[e])) ++e;
                    // A star that ends its segment takes the rest of the address segment at once,
                    // with no alternatives to push.
                    if (ends_segment(pat_[q])) {
                        pi = q;
                        ai = e;
                        continue;
                    }
                    // For "*b" at "aab" the lengths 2, 1 and 0 are pushed and tried as 0, 1, 2;
                    // the last finds the "b". Every length takes a stack slot, so a long segment
                    // after a star can use up kStack.
                    for (long k = e - ai - 1; k >= 0; --k)  // the shortest is tried first
                        if (!push(q, ai + k)) return OSC_MATCH_NONE;
                    return OSC_MATCH_NONE;
                }
                case ']': return OSC_MATCH_BRACKET_STRAY;
                case '}': return OSC_MATCH_BRACE_STRAY;
                case '#':
                    // The case for "/" looks only one character ahead. In "//#" the pair pushed
                    // past both slashes starts at the "#" and is caught here.
                    if (pi > 0 && pat_[pi - 1] == '/') return OSC_MATCH_REPEAT_AFTER_SLASH;
                    ++pi;  // a "#" that repeats nothing here is passed over
                    continue;
                default: break;
            }
            // An element: where it ends in the pattern, and where its matches
            // end in the address.
            long pe = pi + 1;
            // Stays -1 when the element does not match at ai, which still allows zero repetitions
            // if a "#" follows.
            long end = -1;
            if (p == '{') {
                long close = pi + 1;
                // The first "}" closes the group, so groups do not nest.
                while (pat_[close] != '}') {
                    if (ends_segment(pat_[close])) return OSC_MATCH_BRACE_UNCLOSED;
                    ++close;
                }
                pe = close + 1;
                const bool repeat = pat_[pe] == '#';
                // Zero repetitions are pushed before the alternatives, and so tried only after all
                // of them have failed.
                if (repeat && !push(pe + 1, ai)) return OSC_MATCH_NONE;
                // Later alternatives are pushed last, so tried first.
                for (long s = pi + 1; s <= close;) {
                    long t = s;
                    while (t < close && pat_[t] != ',') ++t;
                    const long n = t - s;
                    // strncmp stops at the address's terminator, so an alternative longer than
                    // what is left is refused without reading beyond it.
                    if (std::strncmp(addr_ + ai, pat_ + s, static_cast<size_t>(n)) == 0) {
                        if (!repeat && !push(pe, ai + n)) return OSC_MATCH_NONE;
                        // An empty alternative is not repeated: it would push the same pair again
                        // without moving forward in the address.
                        if (repeat && n > 0 && !push(pi, ai + n)) return OSC_MATCH_NONE;
                    }
                    // Steps past the comma. The loop condition includes close so that an empty
                    // last alternative is seen: in "{a,}" the second turn starts at the brace with
                    // length 0.
                    s = t + 1;
                }
                return OSC_MATCH_NONE;
            }
            if (p == '[') {
                long k = pi + 1;
                const bool negate = pat_[k] == '!';
                if (negate) ++k;
                bool hit = false;
                // Unsigned, so that bytes above 127 compare as larger than ASCII in a range,
                // whatever the sign of char.
                const auto c = static_cast<unsigned char>(a);
                if (pat_[k] == ']') {
                    hit = a == ']';
                    ++k;
                }
                while (pat_[k] != ']') {
                    if (ends_segment(pat_[k])) return OSC_MATCH_BRACKET_UNCLOSED;
                    const auto lo = static_cast<unsigned char>(pat_[k]);
                    // A "-" is a range only between two members; in "[a-]" it stands for itself.
                    // The ends may come in either order, so "[z-a]" means the same as "[a-z]".
                    if (pat_[k + 1] == '-' && pat_[k + 2] != ']' && !ends_segment(pat_[k + 2])) {
                        const auto hi = static_cast<unsigned char>(pat_[k + 2]);
                        if ((c >= lo && c <= hi) || (c >= hi && c <= lo)) hit = true;
                        k += 3;
                    } else {
                        if (c == lo) hit = true;
                        ++k;
                    }
                }
                pe = k + 1;
                // The end of a segment is excluded explicitly, since a negated set such as "[!a]"
                // would otherwise accept "/" and run into the next segment.
                if (!ends_segment(a) && hit != negate) end = ai + 1;
            } else if (p == '?') {
                if (!ends_segment(a)) end = ai + 1;
            } else if (p == a) {
                end = ai + 1;
            }
            if (pat_[pe] == '#') {
                // Zero more repetitions, or (tried first) one more.
                if (!push(pe + 1, ai)) return OSC_MATCH_NONE;
                // The pair points back at the same element with the address moved on, so "a#"
                // takes as many as it can and gives them back one at a time when the rest fails.
                if (end >= 0 && !push(pi, end)) return OSC_MATCH_NONE;
                return OSC_MATCH_NONE;
            }
            if (end < 0) return OSC_MATCH_NONE;
            // Without a "#" there is only one way on, so the loop continues and needs no stack
            // slot.
            pi = pe;
            ai = end;
        }
    }

    const char *pat_;
    const char *addr_;
    long *po_;
    long *ao_;
    // The counters beside the stack are not reset, so a matcher serves one run.
    pair stack_[kStack];
    int top_ = 0;
    long steps_ = 0;
    bool overflow_ = false;
};

}  // namespace

extern "C" {

// --- Packet buffers -----------------------------------------------------------------------------

t_osc_packet_data *osc_packet_data_alloc(long capacity) {
    auto *buf = reinterpret_cast<t_osc_packet_data *>(sysmem_newptrclear(sizeof(t_osc_packet_data)));
    // Null is returned only when the struct itself cannot be had. If just the bytes fail, the
    // result is an empty buffer of capacity 0.
    if (buf) osc_packet_data_init(buf, capacity, 0, nullptr);
    return buf;
}

// Overwrites the fields without freeing earlier bytes, so a buffer in use must go through
// osc_packet_data_freecontents first. When a header is asked for, a smaller capacity is raised to
// 16.
void osc_packet_data_init(t_osc_packet_data *buf, long capacity, char bundleheader, const char *timetag) {
    if (!buf) return;
    if (bundleheader && capacity < kBundleHeader) capacity = kBundleHeader;
    // Set before the early returns, so that a refused capacity or a lack of memory leaves a valid
    // empty buffer.
    buf->capacity = buf->length = 0;
    buf->bytes = nullptr;
    if (capacity <= 0 || capacity > INT32_MAX) return;
    buf->bytes = sysmem_newptrclear(static_cast<unsigned long>(capacity));
    if (!buf->bytes) return;
    buf->capacity = static_cast<int32_t>(capacity);
    if (bundleheader) buf->length = static_cast<int32_t>(osc_util_writeOSCBundleHeader(buf->bytes, timetag));
}

// Returns 1 when the block was enlarged, not when bytes were added; 0 also stands for refused
// input or no memory, which leave the length unchanged. src must not point into this buffer,
// because growing can move the block.
long osc_packet_data_appendptr(t_osc_packet_data *buf, long count, const char *src) {
    if (!buf || count <= 0 || !src) return 0;
    long grew = 0;
    if (buf->capacity - buf->length < count) {
        if (count > INT32_MAX - buf->capacity) return 0;
        // Grows by the full count, not just by what is missing: with capacity 16, length 12 and 8
        // bytes to add, the capacity becomes 24 and the length 20.
        const long capacity = buf->capacity + count;
        char *block = sysmem_resizeptrclear(buf->bytes, static_cast<unsigned long>(capacity));
        if (!block) return 0;
        buf->bytes = block;
        buf->capacity = static_cast<int32_t>(capacity);
        grew = 1;
    }
    std::memcpy(buf->bytes + buf->length, src, static_cast<size_t>(count));
    buf->length += static_cast<int32_t>(count);
    return grew;
}

void osc_packet_data_clonetoexisting(t_osc_packet_data *dst, const t_osc_packet_data *src) {
    if (!dst || !src) return;
    // The target only grows; a larger block is kept and reused. When memory runs out, the target
    // keeps its old content and length.
    if (dst->capacity < src->capacity || (!dst->bytes && src->capacity > 0)) {
        char *block = sysmem_resizeptrclear(dst->bytes, static_cast<unsigned long>(src->capacity));
        if (!block) return;
        dst->bytes = block;
        dst->capacity = src->capacity;
    }
    if (src->length > 0 && src->bytes) std::memcpy(dst->bytes, src->bytes, static_cast<size_t>(src->length));
    dst->length = src->length > 0 ? src->length : 0;
}

// For a struct that the caller holds itself. It is left empty, so a second call does no harm.
void osc_packet_data_freecontents(t_osc_packet_data *buf) {
    if (!buf) return;
    if (buf->bytes) sysmem_freeptr(buf->bytes);
    buf->bytes = nullptr;
    buf->capacity = buf->length = 0;
}

// For a buffer from osc_packet_data_alloc, where the struct is a block of its own.
void osc_packet_data_deepfree(t_osc_packet_data *buf) {
    if (!buf) return;
    osc_packet_data_freecontents(buf);
    sysmem_freeptr(buf);
}

// --- Conversions --------------------------------------------------------------------------------

int32_t osc_util_readInt32(const char *p) { return p ? static_cast<int32_t>(read_u32(p)) : 0; }

// dst needs room for 16 bytes. The size is returned so that a caller can take it as the new
// length; without a time tag its eight bytes are zero.
long osc_util_writeOSCBundleHeader(char *dst, const char *timetag) {
    if (!dst) return 0;
    std::memcpy(dst, kBundleTag, 8);
    if (timetag)
        std::memcpy(dst + 8, timetag, 8);
    else
        std::memset(dst + 8, 0, 8);
    return kBundleHeader;
}

// Appends a message at *used with its size word in front, in the form of a bundle element. *used
// moves only on success, so a failed call leaves what came before it intact, though the block may
// have grown. Returns -2 for bad arguments and -4 when the size limit or memory is exceeded.
long osc_util_QorAtomsToOSCMessage(const char *address, long ac, const atom *av, int32_t *used, int32_t *capacity,
                                   char **buffer) {
    if (!used || !capacity || !buffer || *used < 0) return -2;
    if (ac < 0 || !av) ac = 0;
    const char *addr = address ? address : "";
    const long A = padded_text(static_cast<long>(std::strlen(addr)));

    // What will be written, so that the type tags name exactly that.
    std::vector<argument> args;
    std::vector<t_handle> texts;
    args.reserve(static_cast<size_t>(ac));
    for (long i = 0; i < ac; ++i) {
        const atom &a = av[i];
        switch (a.type) {
            case ATOM_LONG: args.push_back({'i', &a, nullptr}); break;
            case ATOM_FLOAT: args.push_back({'f', &a, nullptr}); break;
            // A null symbol still takes its place, as an empty string.
            case ATOM_SYM: args.push_back({'s', &a, a.value.w_sym ? a.value.w_sym->name : ""}); break;
            case ATOM_OBJ:
                if (a.value.w_obj)
                    if (t_handle text = json_of(a)) {
                        texts.push_back(text);
                        args.push_back({'s', &a, *text});
                    }
                break;
            default: break;
        }
    }
    // Frees the JSON handles on every return below, including the failures, and not before the
    // texts have been copied.
    struct free_texts {
        std::vector<t_handle> &t;
        ~free_texts() {
            for (t_handle h : t) sysmem_freehandle(h);
        }
    } cleanup{texts};

    const long n = static_cast<long>(args.size());
    // A comma, n tags and a terminator make n + 2 bytes, rounded up to 4: two arguments take 4
    // bytes and three take 8.
    const long T = (n + 5) & ~3L;
    const long p = *used;
    if (A + T + 4 > INT32_MAX - p || !reserve(capacity, buffer, p + 4 + A + T)) return -4;
    // Clears everything after the earlier content, which supplies the terminators and padding of
    // the address and the tags.
    std::memset(*buffer + p, 0, static_cast<size_t>(*capacity - p));
    std::memcpy(*buffer + p + 4, addr, std::strlen(addr));
    char *tags = *buffer + p + 4 + A;
    tags[0] = ',';
    for (long i = 0; i < n; ++i) tags[i + 1] = args[static_cast<size_t>(i)].tag;

    long at = p + 4 + A + T;
    for (const argument &arg : args) {
        const long text_length = arg.tag == 's' ? static_cast<long>(std::strlen(arg.text)) : 0;
        const long room = arg.tag == 's' ? padded_text(text_length) : 4;
        if (room > INT32_MAX - at || !reserve(capacity, buffer, at + room)) return -4;
        // Taken anew for each argument, because reserve may have moved the block. The tags were
        // finished beforehand for the same reason.
        char *out = *buffer + at;
        if (arg.tag == 'i') {
            // Only the low 32 bits are written: 4294967301 goes out as 5.
            write_u32(out, static_cast<uint32_t>(arg.a->value.w_long));
        } else if (arg.tag == 'f') {
            const float f = static_cast<float>(arg.a->value.w_float);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            write_u32(out, bits);
        } else {
            std::memcpy(out, arg.text, static_cast<size_t>(text_length));
            std::memset(out + text_length, 0, static_cast<size_t>(room - text_length));
        }
        at += room;
    }
    // Written last, when the end is known, and does not count itself. For "/a" with one integer,
    // address, tags and data take 4 bytes each: the word says 12 and *used grows by 16.
    write_u32(*buffer + p, static_cast<uint32_t>(at - p - 4));
    *used = static_cast<int32_t>(at);
    return 0;
}

long osc_util_OSCMessagePayloadToQorAtoms(long size, const char *msg, t_atom_long *ac, atom **av) {
    if (!ac || !av) return -2;
    reader r;
    // The null address skips the symbol lookup. The caller must free the atoms even after a
    // failure, since those read so far are handed out.
    return r.report(read_message(r, msg, size, nullptr, ac, av, 0));
}

long osc_util_OSCMessageToQorAtoms(long size, const char *msg, symbol **address, t_atom_long *ac, atom **av) {
    if (!ac || !av) return -2;
    // Gives the caller a usable symbol even when the message fails before its address is found.
    if (address) *address = gensym("");
    reader r;
    return r.report(read_message(r, msg, size, address, ac, av, 0));
}

long osc_util_OSCBundleToDictionary(long size, const char *bundle, t_dictionary *d) {
    // A null dictionary is refused only when there may be elements to store. Messages stored
    // before a later failure stay in the dictionary.
    if (!d && bundle && size > kBundleHeader) return -2;
    reader r;
    return r.report(read_bundle(r, bundle, size, d, 0));
}

long osc_match_pattern(const char *pattern, const char *address, long *pattern_offset, long *address_offset) {
    if (!pattern || !address) return OSC_MATCH_NONE;
    return matcher(pattern, address, pattern_offset, address_offset).run();
}

// --- Shared packets -----------------------------------------------------------------------------

void osc_packet_initclass(void) {
    // Several threads may make the first packet at once; the class is still built a single time. A
    // failed attempt is not repeated.
    static std::once_flag once;
    std::call_once(once, [] {
        qorclass *c = class_new("osc_packet", as_method(osc_packet_new), as_method(osc_packet_free),
                                sizeof(t_osc_packet), nullptr, ARG_DIRECT, 0);
        if (!c) return;
        struct entry {
            const char *name;
            method fn;
        };
        // The names for read locking answer with the write lock, so readers exclude each other as
        // well as writers.
        const entry methods[] = {
            {"getname", as_method(osc_packet_getname)},
            {"getlength", as_method(osc_packet_getlength)},
            {"getpayload", as_method(osc_packet_getpayload)},
            {"copypayload", as_method(osc_packet_copypayload)},
            {"clone", as_method(osc_packet_clone)},
            {"wrlock", as_method(osc_packet_wrlock)},
            {"wrunlock", as_method(osc_packet_wrunlock)},
            {"rdlock", as_method(osc_packet_wrlock)},
            {"rdunlock", as_method(osc_packet_wrunlock)},
            {"retain", as_method(osc_packet_retain)},
            {"release", as_method(osc_packet_release)},
            {"findregisteredretain", as_method(osc_packet_findregistered_retain)},
            {"findregisteredclone", as_method(osc_packet_findregistered_clone)},
            {"allocemptybundle", as_method(osc_packet_allocemptybundle)},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        s_packet_class = c;
    });
}

t_osc_packet *osc_packet_new(symbol *name, long capacity, long length, char *payload) {
    osc_packet_initclass();
    auto *x = s_packet_class ? static_cast<t_osc_packet *>(object_alloc(s_packet_class)) : nullptr;
    if (!x) {
        if (payload) sysmem_freeptr(payload);  // the payload was given away in every case
        return nullptr;
    }
    // Both values are narrowed to 32 bits, so they must already fit; osc_packet_newcopy checks
    // this before coming here.
    x->capacity = static_cast<int32_t>(capacity);
    x->length = static_cast<int32_t>(length);
    x->payload = payload;
    x->lock = nullptr;
    systhread_rwlock_new(&x->lock, SYSTHREAD_RWLOCK_NORMAL);
    // A missing or empty name gets a unique symbol, which keeps unnamed packets from being taken
    // for one another on registration.
    x->name = name && name->name && name->name[0] ? name : symbol_unique();
    // A packet of that name already registered is answered instead, and
    // this one freed.
    return static_cast<t_osc_packet *>(object_register(packet_namespace(), x->name, x));
}

t_osc_packet *osc_packet_newcopy(symbol *name, long capacity, long length, const char *src) {
    // Unusable sizes or a null source give an empty bundle instead of null, so null from here
    // means that memory or the class was lacking, not that the arguments were bad.
    if (capacity <= 0 || capacity < length || length <= 0 || !src || capacity > INT32_MAX)
        return osc_packet_newemptybundle(name);
    // The part beyond length is zeroed, as only length bytes are copied.
    char *payload = sysmem_newptrclear(static_cast<unsigned long>(capacity));
    if (!payload) return nullptr;
    std::memcpy(payload, src, static_cast<size_t>(length));
    return osc_packet_new(name, capacity, length, payload);
}

t_osc_packet *osc_packet_newemptybundle(symbol *name) {
    char *payload = sysmem_newptrclear(kBundleHeader);
    if (!payload) return nullptr;
    osc_util_writeOSCBundleHeader(payload, nullptr);
    return osc_packet_new(name, kBundleHeader, kBundleHeader, payload);
}

// freeobject has unregistered it already.
void osc_packet_free(t_osc_packet *x) {
    if (!x) return;
    if (x->payload) sysmem_freeptr(x->payload);
    x->payload = nullptr;
    if (x->lock) systhread_rwlock_free(x->lock);
    x->lock = nullptr;
}

symbol *osc_packet_getname(t_osc_packet *x) { return x ? x->name : gensym("none"); }

long osc_packet_getlength(t_osc_packet *x) { return x ? x->length : 0; }

// The packet keeps ownership. This accessor and the one for the length take no lock, so a caller
// that uses both together should hold it around them.
char *osc_packet_getpayload(t_osc_packet *x) { return x ? x->payload : nullptr; }

// With a buffer in *dst, a positive *count limits the copy: 8 against a length of 20 copies 8. A
// *count of zero or less sets no limit, so the buffer must hold the whole payload. With a null
// *dst a block is allocated that the caller frees. *count returns the bytes copied.
long osc_packet_copypayload(t_osc_packet *x, long *count, char **dst) {
    if (!x || !count || !dst) return -2;
    osc_packet_wrlock(x);
    long n = x->payload ? x->length : 0;
    if (*dst) {
        if (*count > 0 && *count < n) n = *count;
        if (n > 0) std::memcpy(*dst, x->payload, static_cast<size_t>(n));
    } else if (n > 0) {
        *dst = sysmem_newptr(n);
        if (*dst)
            std::memcpy(*dst, x->payload, static_cast<size_t>(n));
        else
            n = 0;
    }
    *count = n;
    osc_packet_wrunlock(x);
    return 0;
}

t_osc_packet *osc_packet_clone(t_osc_packet *x) {
    if (!x) return nullptr;
    osc_packet_wrlock(x);
    // The unique name matters: under x's own name, registration would answer with an existing
    // packet instead of the copy. The lock is held until the bytes are copied.
    t_osc_packet *copy = osc_packet_newcopy(symbol_unique(), x->capacity, x->length, x->payload);
    osc_packet_wrunlock(x);
    return copy;
}

// Returns -2 for a null packet, and also when the packet has no lock.
long osc_packet_wrlock(t_osc_packet *x) { return x && x->lock ? systhread_rwlock_wrlock(x->lock) : -2; }

long osc_packet_wrunlock(t_osc_packet *x) { return x && x->lock ? systhread_rwlock_wrunlock(x->lock) : -2; }

long osc_packet_retain(t_osc_packet *x) { return x ? object_retain(&x->ob) : -2; }

long osc_packet_release(t_osc_packet *x) { return x ? object_release(&x->ob) : -2; }

// The packet comes back with a reference added, which the caller gives up through
// osc_packet_release.
t_osc_packet *osc_packet_findregistered_retain(symbol *name) {
    if (!name) return nullptr;
    return static_cast<t_osc_packet *>(object_findregistered_retain(packet_namespace(), name));
}

t_osc_packet *osc_packet_findregistered_clone(symbol *name) {
    // The reference keeps the packet alive while it is copied; it is released whether or not the
    // copy succeeded.
    t_osc_packet *found = osc_packet_findregistered_retain(name);
    if (!found) return nullptr;
    t_osc_packet *copy = osc_packet_clone(found);
    osc_packet_release(found);
    return copy;
}

long osc_packet_allocemptybundle(t_osc_packet *x) {
    if (!x) return -2;
    osc_packet_wrlock(x);
    long result = 0;
    // An existing payload is left as it is and counts as success. The test is made under the lock
    // so that two callers cannot both allocate.
    if (!x->payload) {
        x->payload = sysmem_newptrclear(kBundleHeader);
        if (x->payload) {
            osc_util_writeOSCBundleHeader(x->payload, nullptr);
            x->capacity = x->length = kBundleHeader;
        } else {
            result = -4;
        }
    }
    osc_packet_wrunlock(x);
    return result;
}

}  // extern "C"
