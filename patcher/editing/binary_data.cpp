// Binary data as text inside dictionaries: six bits a character, the bytes
// taken as one bit stream, least significant bit of the first byte first.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "qor/qor.h"
#include "qor/qor_binarydata.h"

namespace {

constexpr char kAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr std::uint8_t kInvalid = 0xFF;

std::uint8_t g_decoding[256];
std::once_flag g_decoding_once;

long text_length(long n) { return static_cast<long>((8 * static_cast<int64_t>(n) + 5) / 6); }

// The six stream bits at character i.
unsigned sextet(const std::uint8_t *bytes, long n, long i) {
    const int64_t bit = 6 * static_cast<int64_t>(i);
    const long at = static_cast<long>(bit / 8);
    const unsigned offset = static_cast<unsigned>(bit % 8);
    unsigned v = bytes[at] >> offset;
    if (offset > 2 && at + 1 < n) v |= static_cast<unsigned>(bytes[at + 1]) << (8 - offset);
    return v & 0x3F;
}

// Writes the six bits of character i where they belong, replacing only
// those bits; bits beyond the last byte are dropped.
void put_sextet(std::uint8_t *bytes, long n, long i, unsigned v) {
    const int64_t bit = 6 * static_cast<int64_t>(i);
    const long at = static_cast<long>(bit / 8);
    if (at >= n) return;
    const unsigned offset = static_cast<unsigned>(bit % 8);
    const unsigned low = (0x3Fu << offset) & 0xFFu;
    bytes[at] = static_cast<std::uint8_t>((bytes[at] & ~low) | ((v << offset) & low));
    if (offset > 2 && at + 1 < n) {
        const unsigned carried = offset - 2;  // bits that go on into the next byte
        const unsigned mask = (1u << carried) - 1u;
        bytes[at + 1] = static_cast<std::uint8_t>((bytes[at + 1] & ~mask) | ((v >> (8 - offset)) & mask));
    }
}

bool is_string_object(const atom *a) {
    if (atom_gettype(a) != ATOM_OBJ) return false;
    object *o = atom_getobj(a);
    return o && object_classname(o) == gensym("string");
}

}  // namespace

extern "C" {

void atomarray_initdecodingtable(void) {
    std::call_once(g_decoding_once, [] {
        std::memset(g_decoding, kInvalid, sizeof g_decoding);
        for (unsigned v = 0; v < 64; ++v) g_decoding[static_cast<std::uint8_t>(kAlphabet[v])] = static_cast<std::uint8_t>(v);
    });
}

long binarydata_appendtodictionary(const void *bytes, long n, symbol *key, symbol *type, t_dictionary *d) {
    if (!bytes || n <= 0 || n > BINARYDATA_MAXBYTES || !key || !type || !d) return -1;
    const long length = text_length(n);
    char *text = static_cast<char *>(sysmem_newptr(length + 1));
    if (!text) return -1;
    const auto *in = static_cast<const std::uint8_t *>(bytes);
    for (long i = 0; i < length; ++i) text[i] = kAlphabet[sextet(in, n, i)];
    text[length] = 0;
    t_string *s = string_new("");
    if (!s) {
        sysmem_freeptr(text);
        return -1;
    }
    string_setptr(s, text);
    atom av[3];
    atom_setlong(av, n);
    atom_setsym(av + 1, type);
    atom_setobj(av + 2, &s->ob);
    t_atomarray *array = atomarray_newflags(3, av, ATOMARRAY_FLAG_FREECHILDREN);
    if (!array) {
        object_free(s);
        return -1;
    }
    dictionary_appendatomarray(d, key, &array->ob);
    return 0;
}

long atomarray_decodebinarydata(t_atomarray *a, char **bytes, long *n, symbol **type) {
    atomarray_initdecodingtable();
    if (!a || !bytes || !n || !type) return -1;
    long ac = 0;
    atom *av = nullptr;
    if (atomarray_getatoms(a, &ac, &av) != 0 || ac < 3 || !av) return -1;
    if (atom_gettype(av) != ATOM_LONG) return -1;
    const t_atom_long count = atom_getlong(av);
    if (count <= 0 || count > BINARYDATA_MAXBYTES) return -1;
    if (!is_string_object(av + 2)) return -1;
    const long size = static_cast<long>(count);
    const char *text = string_getptr(reinterpret_cast<t_string *>(atom_getobj(av + 2)));
    if (!text) return -1;
    // The document's count is not trusted: the text must cover it.
    const size_t length = std::strlen(text);
    if (length < static_cast<size_t>(text_length(size))) return -1;
    for (size_t i = 0; i < length; ++i)
        if (g_decoding[static_cast<std::uint8_t>(text[i])] == kInvalid) return -1;
    auto *out = reinterpret_cast<std::uint8_t *>(sysmem_newptrclear(size));
    if (!out) return -1;
    const long needed = text_length(size);
    for (long i = 0; i < needed; ++i) put_sextet(out, size, i, g_decoding[static_cast<std::uint8_t>(text[i])]);
    *bytes = reinterpret_cast<char *>(out);
    *n = size;
    // Read back from JSON text, the type is a string object.
    if (atom_gettype(av + 1) == ATOM_SYM)
        *type = atom_getsym(av + 1);
    else if (const char *t = is_string_object(av + 1) ? string_getptr(reinterpret_cast<t_string *>(atom_getobj(av + 1))) : nullptr)
        *type = gensym(t);
    else
        *type = gensym("");
    return 0;
}

}  // extern "C"
