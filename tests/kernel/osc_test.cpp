// OSC: messages and bundles written and read, malformed packets refused,
// address patterns, shared packets, the fuzz corpus, and the exchange with an
// independent OSC implementation (liblo's oscsend, oscsendfile and oscdump)
// over loopback UDP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/osc_roundtrip.h"
#include "qor/qor.h"
#include "qor/qor_udp.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "udp_capture.h"

using namespace qor::test;

namespace {

// OSC bytes built piece by piece.
struct osc_bytes {
    std::string b;
    osc_bytes &raw(const std::string &s) {
        // Bytes go in as they are, with no terminator and no padding, so this is the call for
        // broken or cut-off packets.
        b += s;
        return *this;
    }
    // The terminator is always written: "hi" takes 4 bytes, "abcd" takes 8 and "" takes 4. Padding
    // counts from the start of b, so it is right only if everything before it was aligned.
    osc_bytes &str(const std::string &s) {  // zero-terminated, padded to 4
        b += s;
        b.push_back('\0');
        while (b.size() % 4) b.push_back('\0');
        return *this;
    }
    osc_bytes &i32(uint32_t v) {
        // OSC numbers are big-endian, so the value is put into network order before its bytes are
        // copied.
        v = htonl(v);
        b.append(reinterpret_cast<const char *>(&v), 4);
        return *this;
    }
    osc_bytes &f32(float f) {
        uint32_t v;
        // Copying the bytes keeps the bit pattern, where a cast would convert the value: 0.5 has
        // to go out as 0x3f000000.
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    osc_bytes &f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        // The upper half goes first. i32 orders the bytes inside each half, and together they make
        // one big-endian 64-bit value.
        return i32(static_cast<uint32_t>(v >> 32)).i32(static_cast<uint32_t>(v));
    }
    osc_bytes &blob(const std::string &content) {
        // The size field holds the length without padding, so a 5-byte blob says 5 and takes 8
        // bytes after the field.
        i32(static_cast<uint32_t>(content.size()));
        b += content;
        while (b.size() % 4) b.push_back('\0');
        return *this;
    }
    osc_bytes &element(const std::string &content) {  // a bundle element: size, then content
        // Nothing is padded or checked here, which lets a test place content of any length in a
        // bundle.
        i32(static_cast<uint32_t>(content.size()));
        b += content;
        return *this;
    }
};

// The length 8 is given because the tag ends in a zero byte, where a plain C string would stop and
// lose it. With the two words of the time tag the header is 16 bytes.
osc_bytes bundle_header() { return osc_bytes{}.raw(std::string("#bundle\0", 8)).i32(0).i32(1); }

// A bundle holding a bundle ... depth deep, the innermost holding "/x" 1.
std::string nested_bundles(int depth) {
    // This is already depth 1, so the loop adds depth - 1 further bundles. In nested_blobs the
    // starting message holds no blob, and there the loop runs depth times.
    std::string inner = bundle_header().element(osc_bytes{}.str("/x").str(",i").i32(1).b).b;
    for (int i = 1; i < depth; ++i) inner = bundle_header().element(inner).b;
    return inner;
}

// A message whose blob holds a message whose blob ... depth deep.
std::string nested_blobs(int depth) {
    std::string inner = osc_bytes{}.str("/x").str(",i").i32(1).b;
    for (int i = 0; i < depth; ++i) inner = osc_bytes{}.str("/b").str(",b").blob(inner).b;
    return inner;
}

// The atoms of a message read back, freed with their objects.
struct read_atoms {
    symbol *address = nullptr;
    t_atom_long ac = 0;
    atom *av = nullptr;
    long result = 0;
    explicit read_atoms(const std::string &m) {
        // The result is kept, not checked, because some tests expect a failure. Atoms made before
        // the failure are still in ac and av.
        result = osc_util_OSCMessageToQorAtoms(static_cast<long>(m.size()), m.data(), &address, &ac, &av);
    }
    // The atoms are freed whether or not reading succeeded. Anything taken from them, such as a
    // nested dictionary, is therefore good only while this object lives, and a copy of it would
    // free them twice.
    ~read_atoms() { qor::fuzz::osc_detail::free_atoms(ac, av); }
    std::string text(t_atom_long i) const {
        // This holds for string objects only. A test that is not sure of the atom checks its type
        // and class first.
        return string_getptr(reinterpret_cast<t_string *>(av[i].value.w_obj));
    }
};

// One message appended to an empty buffer: its element, size field included.
std::string written(const char *address, std::vector<atom> atoms) {
    // Starting from no buffer and capacity 0 makes the writer allocate one, which is then released
    // with sysmem_freeptr.
    int32_t used = 0, capacity = 0;
    char *buffer = nullptr;
    EXPECT_EQ(osc_util_QorAtomsToOSCMessage(address, static_cast<long>(atoms.size()), atoms.data(), &used,
                                            &capacity, &buffer),
              0);
    // The length is passed along because messages contain zero bytes, at which a C string would
    // end.
    std::string out(buffer, static_cast<std::size_t>(used));
    sysmem_freeptr(buffer);
    return out;
}

void expect_long(const atom &a, t_atom_long v) {
    EXPECT_EQ(a.type, ATOM_LONG);
    EXPECT_EQ(a.value.w_long, v);
}

void expect_float(const atom &a, double v) {
    EXPECT_EQ(a.type, ATOM_FLOAT);
    EXPECT_EQ(a.value.w_float, v);
}

// The atoms stored under the key (none when it is missing).
std::vector<atom> entry(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    // The list belongs to the dictionary and only the atoms are copied. Objects they point to are
    // still the dictionary's and go with it.
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0) return {};
    return std::vector<atom>(av, av + ac);
}

std::vector<std::string> keys_of(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.emplace_back(keys[i]->name);
    // The caller owns the array of keys but not the symbols in it, so only the array is freed.
    if (keys) sysmem_freeptr(keys);
    return out;
}

}  // namespace

// --- Writing ------------------------------------------------------------------------------------

TEST(OscWrite, AnIntegerAndAFloatMakeSixteenBytes) {
    // Address, type tags, integer and float take 4 bytes each, which makes 16. The size field in
    // front says 16 and does not count itself, so the element is 20 bytes long.
    const std::string element = written("/a", {L(1), F(0.5)});
    const std::string expected = osc_bytes{}.i32(16).raw(std::string("/a\0\0,if\0\0\0\0\x01\x3f\0\0\0", 16)).b;
    EXPECT_EQ(element, expected);
}

TEST(OscWrite, TypeTagsNameOnlyWhatIsWritten) {
    // Symbols are padded strings; separators are left out, and the type tag
    // string is sized for the two atoms written, not the four given.
    const std::string element = written("/abcd", {S("hi"), T(ATOM_SEMI), T(ATOM_COMMA), L(-2)});
    const std::string message = osc_bytes{}.str("/abcd").str(",si").str("hi").i32(0xfffffffeu).b;
    EXPECT_EQ(element, osc_bytes{}.i32(static_cast<uint32_t>(message.size())).b + message);
    // No address and no atoms still make a message.
    EXPECT_EQ(written(nullptr, {}), osc_bytes{}.i32(8).str("").str(",").b);
}

TEST(OscWrite, AnObjectGoesOutAsItsJsonText) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 3);
    const std::string element = written("/d", {O(d)});
    // The dictionary can go before the message is read, because the buffer holds its text and no
    // reference to it.
    object_free(d);
    // The first 4 bytes are the size field that belongs to a bundle element. A message on its own
    // begins after it.
    read_atoms back(element.substr(4));
    ASSERT_EQ(back.result, 0);
    ASSERT_EQ(back.ac, 1);
    const std::string json = back.text(0);
    EXPECT_NE(json.find("\"k\""), std::string::npos) << json;
    EXPECT_NE(json.find('3'), std::string::npos) << json;
}

TEST(OscWrite, ABundleGrowsInPlaceAndReadsBack) {
    t_osc_packet_data buf;
    // These eight bytes are the same time tag that bundle_header writes as 0 and 1, so the two
    // headers can be compared byte for byte.
    const char timetag[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    osc_packet_data_init(&buf, 16, 1, timetag);
    ASSERT_EQ(buf.length, 16);
    EXPECT_EQ(std::string(buf.bytes, 16), bundle_header().b);
    // Enough messages to make the buffer double several times.
    for (int i = 0; i < 40; ++i) {
        const std::string address = "/p/" + std::to_string(i);
        atom a[2] = {L(i), S(std::string(i, 'x'))};
        // The writer is given the addresses of all three fields, because a growing buffer may move
        // and change its capacity. A pointer into buf.bytes must not be kept across this call.
        ASSERT_EQ(osc_util_QorAtomsToOSCMessage(address.c_str(), 2, a, &buf.length, &buf.capacity, &buf.bytes), 0);
    }
    EXPECT_GE(buf.capacity, buf.length);
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(osc_util_OSCBundleToDictionary(buf.length, buf.bytes, d), 0);
    EXPECT_EQ(dictionary_getentrycount(d), 40);
    // Message i carries a string of i letters, so number 7 can be checked by its text as well as
    // its number, which shows that growing the buffer did not mix up the contents.
    const std::vector<atom> seventh = entry(d, "/p/7");
    ASSERT_EQ(seventh.size(), 2u);
    EXPECT_EQ(atom_getlong(&seventh[0]), 7);
    EXPECT_EQ(std::string(atom_getsym(&seventh[1])->name), "xxxxxxx");
    object_free(d);
    // buf itself is a local variable, so only its contents are released. Buffers from
    // osc_packet_data_alloc are released whole with osc_packet_data_deepfree.
    osc_packet_data_freecontents(&buf);
    EXPECT_EQ(buf.bytes, nullptr);
}

TEST(OscWrite, PacketBuffersAppendAndClone) {
    t_osc_packet_data *a = osc_packet_data_alloc(4);
    EXPECT_EQ(osc_packet_data_appendptr(a, 3, "abc"), 0);
    // With 3 of 4 bytes used, 3 more do not fit. The capacity grows by those 3 to 7, and the 1
    // tells that it grew; 0 means that there was room or nothing to add.
    EXPECT_EQ(osc_packet_data_appendptr(a, 3, "def"), 1);  // grew by the count
    EXPECT_EQ(a->capacity, 7);
    EXPECT_EQ(osc_packet_data_appendptr(a, 0, "x"), 0);
    t_osc_packet_data *b = osc_packet_data_alloc(0);
    osc_packet_data_clonetoexisting(b, a);
    // The copy has bytes of its own although b began with no room, so both buffers are freed
    // separately.
    EXPECT_EQ(std::string(b->bytes, static_cast<std::size_t>(b->length)), "abcdef");
    osc_packet_data_deepfree(a);
    osc_packet_data_deepfree(b);
}

// --- Reading ------------------------------------------------------------------------------------

TEST(OscRead, EveryTypeTagGivesItsAtom) {
    const std::string inner = osc_bytes{}.str("/in").str(",ii").i32(4).i32(5).b;
    const std::string m =
        osc_bytes{}.str("/all").str(",ifdsb").i32(0xffffffffu).f32(0.25f).f64(1e100).str("some text").blob(inner).b;
    read_atoms r(m);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(std::string(r.address->name), "/all");
    ASSERT_EQ(r.ac, 5);
    expect_long(r.av[0], -1);
    expect_float(r.av[1], 0.25);
    expect_float(r.av[2], 1e100);
    ASSERT_EQ(r.av[3].type, ATOM_OBJ);  // a string object, not a symbol
    EXPECT_EQ(object_classname(r.av[3].value.w_obj), gensym("string"));
    EXPECT_EQ(r.text(3), "some text");
    ASSERT_EQ(r.av[4].type, ATOM_OBJ);
    // The blob held a whole message, so its atom is a dictionary with the message's address as
    // key. r owns it, and it is used only while r lives.
    const std::vector<atom> in = entry(reinterpret_cast<t_dictionary *>(r.av[4].value.w_obj), "/in");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(atom_getlong(&in[1]), 5);
}

TEST(OscRead, ABlobHoldingABundleBecomesADictionaryOfItsMessages) {
    const std::string bundle = bundle_header()
                                   .element(osc_bytes{}.str("/one").str(",f").f32(1.5f).b)
                                   .element(osc_bytes{}.str("/two").str(",ss").str("a").str("b").b)
                                   .b;
    read_atoms r(osc_bytes{}.str("/b").str(",b").blob(bundle).b);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.ac, 1);
    auto *d = reinterpret_cast<t_dictionary *>(r.av[0].value.w_obj);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"/one", "/two"}));
    double f = 0;
    EXPECT_EQ(dictionary_getfloat(d, gensym("/one"), &f), 0);
    EXPECT_EQ(f, 1.5);
}

TEST(OscRead, EmptyTypeTagsGiveNoAtoms) {
    // A lone comma and an empty tag string both mean no arguments. A message that ends before any
    // tag string is a different case and is refused.
    for (const std::string &m : {osc_bytes{}.str("/e").str(",").b, osc_bytes{}.str("/e").str("").b}) {
        read_atoms r(m);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.ac, 0);
    }
}

TEST(OscRead, AnUnknownTypeTagStopsWithTheAtomsMadeSoFar) {
    console posts;
    core_table_scope scope(&posts);
    // The integer 7 comes before the unknown tag and is kept, so a result of -1 does not mean that
    // there is nothing to free.
    read_atoms r(osc_bytes{}.str("/h").str(",ih").i32(7).i32(0).i32(1).b);
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(r.ac, 1);
    expect_long(r.av[0], 7);
    EXPECT_TRUE(posts.heard("unsupported type tag 'h'"));
}

TEST(OscRead, ABundleLeavesOutAMessageItCannotReadAndKeepsTheRest) {
    console posts;
    core_table_scope scope(&posts);
    // The result is 0 although one message is left out, since its size field still tells where the
    // next one begins. The inner bundle adds "/x" beside "/ok" and not as a dictionary of its own.
    const std::string bundle = bundle_header()
                                   .element(osc_bytes{}.str("/h").str(",h").i32(0).i32(1).b)
                                   .element(osc_bytes{}.str("/ok").str(",i").i32(3).b)
                                   .element(nested_bundles(2))  // a bundle element adds its messages
                                   .b;
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(osc_util_OSCBundleToDictionary(static_cast<long>(bundle.size()), bundle.data(), d), 0);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"/ok", "/x"}));
    object_free(d);
    EXPECT_TRUE(posts.heard("/h left out"));
}

TEST(OscRead, MalformedPacketsAreRefusedWithAnError) {
    struct row {
        const char *name;
        std::string bytes;
        const char *error;
    };
    const std::string header = bundle_header().b;
    // Each row breaks one rule. 0xfffffff0 read as signed is -16, and "abcde" with its terminator
    // has 6 bytes where padding needs 8. One extra byte turns a bundle of 16 + 4 + 8 = 28 bytes
    // into 29. The error text is only part of the line posted.
    const std::vector<row> rows = {
        {"truncated integer", osc_bytes{}.str("/a").str(",i").raw(std::string(2, '\0')).b, "runs past the end"},
        {"truncated double", osc_bytes{}.str("/a").str(",d").i32(0).b, "runs past the end"},
        {"truncated blob size", osc_bytes{}.str("/a").str(",b").raw(std::string(2, '\0')).b, "runs past the end"},
        {"blob past the end", osc_bytes{}.str("/a").str(",b").i32(100).i32(0).b, "runs past the end"},
        {"negative blob size", osc_bytes{}.str("/a").str(",b").i32(0xfffffff0u).i32(0).b, "runs past the end"},
        {"missing type tag string", osc_bytes{}.str("/a").b, "without a type tag string"},
        {"type tags not after a comma", osc_bytes{}.str("/a").str("ii").i32(1).i32(2).b, "does not begin with ','"},
        {"type tags without terminator", osc_bytes{}.str("/a").raw(",iii").b, "type tag string without terminator"},
        {"address without terminator", osc_bytes{}.raw("/abc").b, "address without terminator"},
        {"empty message", std::string(), "address without terminator"},
        {"string without terminator", osc_bytes{}.str("/a").str(",s").raw("abcd").b, "without terminator"},
        {"string padding past the end", osc_bytes{}.str("/a").str(",s").raw(std::string("abcde\0", 6)).b,
         "without terminator or padding"},
        {"blob holding no message", osc_bytes{}.str("/a").str(",b").blob("junk").b, "address without terminator"},
        {"element past the end", header + osc_bytes{}.i32(100).str("/a").str(",").b, "runs past the end"},
        {"negative element size", header + osc_bytes{}.i32(0x80000000u).str("/a").str(",").b, "has size -2147483648"},
        {"empty element", header + osc_bytes{}.i32(0).b, "has size 0"},
        {"bundle size not a multiple of 4", header + osc_bytes{}.element(osc_bytes{}.str("/a").str(",").b).b + "x",
         "not a multiple of 4"},
        {"bad message in a bundle", header + osc_bytes{}.element(osc_bytes{}.str("/a").str(",s").raw("abcd").b).b,
         "without terminator"},
        {"bundles nested too deep", nested_bundles(OSC_MAX_BUNDLE_DEPTH + 1), "nested deeper than 16"},
        {"blobs nested too deep", nested_blobs(OSC_MAX_BUNDLE_DEPTH + 1), "nested deeper than 16"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        console posts;
        core_table_scope scope(&posts);
        // The reader gets exactly the bytes, so that a read past them is caught
        // by the sanitizers.
        const std::vector<char> exact(r.bytes.begin(), r.bytes.end());
        long result;
        // The first eight bytes decide which reader is called. The length is checked first because
        // some rows are shorter than the tag, and one is empty.
        if (r.bytes.size() >= 8 && r.bytes.compare(0, 8, std::string("#bundle\0", 8)) == 0) {
            t_dictionary *d = dictionary_new();
            result = osc_util_OSCBundleToDictionary(static_cast<long>(exact.size()), exact.data(), d);
            object_free(d);
        } else {
            t_atom_long ac = 0;
            atom *av = nullptr;
            result = osc_util_OSCMessagePayloadToQorAtoms(static_cast<long>(exact.size()), exact.data(), &ac, &av);
            // Rows such as the cut-off blob may fail after some atoms exist, so they are released
            // whatever the result was.
            qor::fuzz::osc_detail::free_atoms(ac, av);
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(posts.heard(r.error)) << (posts.lines().empty() ? "(nothing posted)" : posts.lines().back());
    }
    // The deepest nesting allowed still reads.
    const std::string deepest = nested_bundles(OSC_MAX_BUNDLE_DEPTH);
    // The limit itself is allowed: the rows above go one level beyond it and fail, while the same
    // builders at exactly the limit succeed.
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(osc_util_OSCBundleToDictionary(static_cast<long>(deepest.size()), deepest.data(), d), 0);
    EXPECT_EQ(keys_of(d), std::vector<std::string>{"/x"});
    object_free(d);
    read_atoms blobs(nested_blobs(OSC_MAX_BUNDLE_DEPTH));
    EXPECT_EQ(blobs.result, 0);
}

TEST(OscRead, BundleSizesAtTheEdges) {
    t_dictionary *d = dictionary_new();
    const std::string header = bundle_header().b;
    EXPECT_EQ(osc_util_OSCBundleToDictionary(16, header.data(), d), 0);  // no elements
    // No bytes at all count as an empty bundle, so a null pointer is accepted as long as the
    // length is 0.
    EXPECT_EQ(osc_util_OSCBundleToDictionary(0, nullptr, d), 0);
    console posts;
    core_table_scope scope(&posts);
    // Only the seventh character of the tag is changed, and its zero byte, the time tag and a good
    // element follow. The refusal can thus only come from comparing the tag, and the dictionary
    // has to stay empty.
    const std::string other = "#bundlX" + header.substr(7) + osc_bytes{}.element(osc_bytes{}.str("/a").str(",").b).b;
    EXPECT_EQ(osc_util_OSCBundleToDictionary(static_cast<long>(other.size()), other.data(), d), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

TEST(OscRead, TheFuzzCorpusHolds) { replay_corpus("osc", qor::fuzz::osc_roundtrip); }

// --- Pattern matching -----------------------------------------------------------------------------

TEST(OscMatch, PatternsAgainstAddresses) {
    struct row {
        const char *pattern, *address;
        long code;
    };
    // As the rows show, 3 is a full match, 2 means that the pattern ended first, 1 that the
    // address ended first, and 0 is no match. Unbalanced brackets give 4 for "[", 5 for "]", 6 for
    // "{" and 7 for "}", and 12 is a "#" right after a slash.
    const row rows[] = {
        {"/foo/*", "/foo/bar", 3},
        {"/foo", "/foo/bar", 2},
        {"/foo/bar", "/foo", 1},
        {"/foo/bar", "/foo/bar", 3},
        {"/foo/baz", "/foo/bar", 0},
        {"/fo?/b[a-c]r", "/foo/bar", 3},
        {"/fo?/b[c-a]r", "/foo/bar", 3},  // a range in either order
        {"/foo/b[!a]r", "/foo/bar", 0},
        {"/foo/b[!x]r", "/foo/bar", 3},
        {"/foo/b[]a]r", "/foo/b]r", 3},   // "]" first is a member
        {"/a[-]b", "/a-b", 3},
        {"/{x,foo}/bar", "/foo/bar", 3},
        {"/{x,y}/bar", "/foo/bar", 0},
        {"/a{,b}c", "/ac", 3},            // an empty alternative
        {"/f*r", "/foobar", 3},
        {"/f**r", "/foobar", 3},
        {"/f*o", "/foobar", 0},
        {"/*/bar", "/foo/bar", 3},
        {"/*", "/foo/bar", 2},            // a star stays in its segment
        {"/fo?", "/fo/x", 0},             // "?" never matches "/"
        {"/a//d", "/a/b/c/d", 3},         // "//" passes over whole segments
        {"/a//d", "/a/d", 0},
        {"/foo/bar", "/*/bar", 3},        // an address segment "*" takes any pattern segment
        {"/foo/b[ar", "/foo/bar", 4},
        {"/foo/b]r", "/foo/bar", 5},
        {"/{foo/bar", "/foo/bar", 6},
        {"/foo}/bar", "/foo/bar", 7},
        {"#/foo", "/foo", 0},
        {"/#a", "/a", 12},
        {"/ab#c", "/abbbc", 3},           // "#" repeats the element before it
        {"/ab#c", "/ac", 3},
        {"/[ab]#", "/abba", 3},
        {"/x#y", "/xxz", 0},
    };
    for (const row &r : rows) {
        // Both offsets start at a value no position can have, but only the code is compared here;
        // the offsets have their own test.
        long po = -1, ao = -1;
        EXPECT_EQ(osc_match_pattern(r.pattern, r.address, &po, &ao), r.code) << r.pattern << " against " << r.address;
    }
}

TEST(OscMatch, TooManyAlternativesAreRefused) {
    // Every star of the pattern leaves the rest of the segment pending.
    const std::string address = "/" + std::string(150, 'a') + "b";
    EXPECT_EQ(osc_match_pattern("/*c", address.c_str(), nullptr, nullptr), 11);
    EXPECT_EQ(osc_match_pattern("/*b", address.c_str(), nullptr, nullptr), 11);
    EXPECT_EQ(osc_match_pattern("/a*b", "/aaaab", nullptr, nullptr), 3);
    // Alternatives that multiply end in bounded time.
    const std::string slashes(40, '/'), many = std::string(40, '/') + "x";
    // Each "//" can pass over a varying number of segments, so trying every combination of 40
    // slashes would take far too long. The matcher has to give up with 11, here within a second.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(osc_match_pattern(slashes.c_str(), many.c_str(), nullptr, nullptr), 11);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(OscMatch, OffsetsTellWhereMatchingStopped) {
    long po = 0, ao = 0;
    // The offsets count the characters passed on each side. "/foo" is used up after 4, and the
    // address has also been followed for 4, so its remaining part "/bar" begins there.
    EXPECT_EQ(osc_match_pattern("/foo", "/foo/bar", &po, &ao), 2);
    EXPECT_EQ(po, 4);
    EXPECT_EQ(ao, 4);
    EXPECT_EQ(osc_match_pattern("/foo/bar", "/foo", &po, &ao), 1);
    EXPECT_EQ(po, 4);
    EXPECT_EQ(ao, 4);
}

// --- Shared packets -------------------------------------------------------------------------------

TEST(OscPacket, NamedPacketsAreSharedAndCopied) {
    EXPECT_EQ(osc_packet_getname(nullptr), gensym("none"));
    EXPECT_EQ(osc_packet_getlength(nullptr), 0);
    const std::string message = osc_bytes{}.str("/m").str(",i").i32(9).b;
    // The payload has 12 bytes and the packet room for 64. The name registers it, so the calls
    // below can find it without the pointer.
    t_osc_packet *p = osc_packet_newcopy(gensym("osc-test-shared"), 64, static_cast<long>(message.size()), message.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(osc_packet_getlength(p), static_cast<long>(message.size()));
    // The same name answers the registered packet.
    t_osc_packet *again = osc_packet_newcopy(gensym("osc-test-shared"), 8, 4, "abcd");
    // The bytes "abcd" given with the second call are not taken over: the first four bytes read
    // from p further down are still those of the message.
    EXPECT_EQ(again, p);
    // Finding a packet by name adds a hold, whether through osc_packet_newcopy or
    // findregistered_retain, and each needs a release of its own. Without one, the last check
    // would still find the name.
    osc_packet_release(again);
    t_osc_packet *found = osc_packet_findregistered_retain(gensym("osc-test-shared"));
    EXPECT_EQ(found, p);
    osc_packet_release(found);
    // A clone has its own name and payload.
    t_osc_packet *copy = osc_packet_findregistered_clone(gensym("osc-test-shared"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, p);
    EXPECT_NE(osc_packet_getname(copy), osc_packet_getname(p));
    long n = 0;
    char *bytes = nullptr;
    // With a null pointer and a length of 0 the call allocates the copy, and the caller frees it.
    // Below, a buffer of 4 bytes is passed in and only the first 4 are copied.
    EXPECT_EQ(osc_packet_copypayload(copy, &n, &bytes), 0);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(n)), message);
    sysmem_freeptr(bytes);
    char first[4];
    char *into = first;
    n = 4;
    EXPECT_EQ(osc_packet_copypayload(p, &n, &into), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(first, 4), message.substr(0, 4));
    osc_packet_release(copy);
    osc_packet_release(p);
    // Each extra hold was released above, so releasing p was the last one. The packet is gone, and
    // its name no longer finds anything.
    EXPECT_EQ(osc_packet_findregistered_retain(gensym("osc-test-shared")), nullptr);
}

TEST(OscPacket, SizesThatDoNotFitGiveAnEmptyBundle) {
    // Eight bytes do not fit in a packet of 4. The result is no error but a usable packet with an
    // empty bundle: the 8-byte tag and a time tag of zeros, 16 bytes in all.
    t_osc_packet *p = osc_packet_newcopy(nullptr, 4, 8, "abcdefgh");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(osc_packet_getlength(p), 16);
    EXPECT_EQ(std::string(osc_packet_getpayload(p), 16), std::string("#bundle\0", 8) + std::string(8, '\0'));
    osc_packet_release(p);
    t_osc_packet *bare = osc_packet_new(nullptr, 0, 0, nullptr);
    ASSERT_NE(bare, nullptr);
    // A packet made with no payload has no bundle yet; this call gives it the same 16 bytes.
    EXPECT_EQ(osc_packet_allocemptybundle(bare), 0);
    EXPECT_EQ(osc_packet_getlength(bare), 16);
    // The class answers its methods by name too.
    EXPECT_EQ(reinterpret_cast<long>(object_method_imp(bare, gensym("getlength"), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr)),
              16);
    osc_packet_release(bare);
}

// --- An independent peer ----------------------------------------------------------------------------

namespace {

// The program's full path, found on PATH; empty when it is not installed.
std::string find_program(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // In "/usr/bin:/bin" the first part runs from 0 to 8 and the next from 9 to 13; start then
    // becomes 14, which is past the length, and the loop ends. Using <= lets an empty last part be
    // looked at too.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// The variable is declared in the calling test, so this cannot be wrapped in a block. The
// assertion returns from the function when it fails, which is why it can only stand in one that
// returns void.
#define REQUIRE_PEER(var, name)                                                                         \
    const std::string var = find_program(name);                                                        \
    ASSERT_FALSE(var.empty()) << name << " is not installed: install liblo-tools (scripts/deps.sh does)"

// A program run as a child whose output is read while it runs; it is killed
// when the test ends.
class child {
public:
    explicit child(const std::vector<std::string> &argv) {
        // Made before the fork: the child allocates nothing before exec.
        std::vector<char *> args;
        // execv wants pointers to non-const characters. They point into the caller's strings,
        // which live until the constructor is done, and the list has to end with a null pointer.
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        int fds[2];
        // When no pipe can be made, pid_ and out_ keep their -1. The destructor then does nothing,
        // and waiting for text fails.
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Output and errors both go into the pipe, so a failed expectation can show the
            // program's own complaint. The original descriptors are closed only after they have
            // been duplicated.
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execv(args[0], args.data());
            // This is reached only if execv failed. _exit leaves at once, without running the exit
            // handlers or flushing the output buffers that the child inherited from the test
            // program.
            _exit(127);
        }
        // The parent has to close its writing end. While it stayed open, reading would never
        // report the end of output after the program is gone.
        close(fds[1]);
        out_ = fds[0];
    }
    ~child() {
        // The test for a positive value matters when fork failed and pid_ is -1, because kill with
        // -1 signals every process it is allowed to reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be ignored, so this wait ends soon, and it keeps the dead child from
            // staying behind as a zombie.
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // Reads output until it holds the text or the deadline passes.
    bool wait_for_text(const std::string &text, std::chrono::milliseconds deadline) {
        // The end time is fixed once and the remaining time is worked out anew each round, so a
        // program that keeps printing other text cannot stretch the wait.
        const auto end = std::chrono::steady_clock::now() + deadline;
        // The search runs over everything read so far, also by earlier calls. Text split between
        // two reads is therefore found, and text that has already come is found without waiting.
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    const std::string &output() const { return output_; }

private:
    bool read_some(int ms) {
        pollfd p{out_, POLLIN, 0};
        // A timeout, an error and the end of the output all return false, and wait_for_text gives
        // up on any of them.
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// oscdump listening on a free port, ready once a probe we send shows up.
struct dump_peer {
    // The port has to be declared before process, because members are initialised in this order
    // and the program's arguments contain the port.
    long port = free_udp_port();
    child process;
    bool ready = false;
    explicit dump_peer(const std::string &oscdump) : process({oscdump, "-L", std::to_string(port)}) {
        // A datagram carries the message alone, so the size field written for a bundle element is
        // cut off.
        const std::string probe = written("/probe", {}).substr(4);
        // A datagram sent before oscdump has opened its socket is lost, so the probe is repeated:
        // up to 50 times with 100 ms of waiting each, about 5 seconds. More than one probe may be
        // printed in the end.
        for (int i = 0; i < 50 && !ready; ++i) {
            udp_send(port, {probe});
            ready = process.wait_for_text("/probe", std::chrono::milliseconds(100));
        }
    }
};

}  // namespace

TEST(OscPeer, MessagesFromOscsendArriveAsTheSameAtoms) {
    REQUIRE_PEER(oscsend, "oscsend");
    // The capture is set up before the sender runs, since its port goes on the command line.
    udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    const std::string port = std::to_string(capture.port());
    run_result sent = run_program(oscsend, {"127.0.0.1", port, "/peer/all", "ifds", "-42", "0.5", "2.25", "hello world"},
                                  {}, 5);
    ASSERT_EQ(sent.exit_code, 0) << sent.out;
    // The first program has ended before the second one starts, so the packets are expected in
    // this order and are checked by index.
    sent = run_program(oscsend, {"127.0.0.1", port, "/peer/none"}, {}, 5);
    ASSERT_EQ(sent.exit_code, 0) << sent.out;
    const std::vector<std::string> got = capture.wait_for(2);
    ASSERT_EQ(got.size(), 2u);

    read_atoms all(got[0]);
    ASSERT_EQ(all.result, 0);
    EXPECT_EQ(std::string(all.address->name), "/peer/all");
    ASSERT_EQ(all.ac, 4);
    // The fractions 0.5, 2.25 and, in the next test, 1.5 and -0.125 are exact in a float, so they
    // survive the trip unchanged and can be compared exactly.
    expect_long(all.av[0], -42);
    expect_float(all.av[1], 0.5);
    expect_float(all.av[2], 2.25);
    EXPECT_EQ(all.text(3), "hello world");

    read_atoms none(got[1]);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(std::string(none.address->name), "/peer/none");
    EXPECT_EQ(none.ac, 0);
}

TEST(OscPeer, BundlesFromOscsendfileArriveAsDictionaries) {
    REQUIRE_PEER(oscsendfile, "oscsendfile");
    udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    // Lines with one time tag go out as one bundle.
    const std::string file = scratch_folder("osc-peer") + "/bundle.txt";
    // The stream is a temporary that is destroyed at the end of this statement. The file is
    // thereby written out and closed before oscsendfile opens it.
    std::ofstream(file) << "00000000.00000001 /b/one ifd 7 1.5 -0.125\n"
                           "00000000.00000001 /b/two s \"word\"\n";
    const run_result sent = run_program(oscsendfile, {"127.0.0.1", std::to_string(capture.port()), file}, {}, 5);
    ASSERT_EQ(sent.exit_code, 0) << sent.out;
    const std::vector<std::string> got = capture.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    // The two lines could also have come as separate messages. The tag is checked first, so such a
    // packet is not handed to the bundle reader.
    ASSERT_EQ(got[0].compare(0, 8, std::string("#bundle\0", 8)), 0);

    t_dictionary *d = dictionary_new();
    ASSERT_EQ(osc_util_OSCBundleToDictionary(static_cast<long>(got[0].size()), got[0].data(), d), 0);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"/b/one", "/b/two"}));
    const std::vector<atom> one = entry(d, "/b/one");
    ASSERT_EQ(one.size(), 3u);
    expect_long(one[0], 7);
    expect_float(one[1], 1.5);
    expect_float(one[2], -0.125);
    const char *text = nullptr;
    // The text belongs to the dictionary and is compared before the dictionary is freed.
    ASSERT_EQ(dictionary_getstring(d, gensym("/b/two"), &text), 0);
    EXPECT_STREQ(text, "word");
    object_free(d);
}

TEST(OscPeer, WhatWeSendIsPrintedByOscdumpAsSent) {
    REQUIRE_PEER(oscdump, "oscdump");
    dump_peer peer(oscdump);
    ASSERT_TRUE(peer.ready) << peer.process.output();

    // One message, then a bundle of two whose time tag means "at once"
    // (oscdump prints such a bundle's messages with their arrival time, the
    // same for both).
    const std::string message = written("/qor/msg", {L(-7), F(1.5), S("hi there")}).substr(4);
    t_osc_packet_data bundle;
    const char timetag[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    osc_packet_data_init(&bundle, 16, 1, timetag);
    // This is the largest value the 32-bit integer of the "i" tag can hold, so it also checks the
    // upper edge of what is written.
    atom one[1] = {L(2147483647)};
    atom two[2] = {S("x"), F(-0.25)};
    ASSERT_EQ(osc_util_QorAtomsToOSCMessage("/qor/b1", 1, one, &bundle.length, &bundle.capacity, &bundle.bytes), 0);
    ASSERT_EQ(osc_util_QorAtomsToOSCMessage("/qor/b2", 2, two, &bundle.length, &bundle.capacity, &bundle.bytes), 0);
    ASSERT_TRUE(udp_send(peer.port, {message, std::string(bundle.bytes, static_cast<std::size_t>(bundle.length))}));
    osc_packet_data_freecontents(&bundle);

    // "/qor/b2" is the last message sent, in the second of the two packets. Once it has been
    // printed, the lines before it can be searched for as well.
    ASSERT_TRUE(peer.process.wait_for_text("/qor/b2", std::chrono::seconds(5))) << peer.process.output();
    const std::string &out = peer.process.output();
    // The output also holds the probes, so the line is searched for and not compared with the
    // whole text. The time stamp is matched only by its form, eight hex digits on each side of the
    // dot.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"([0-9a-f]{8}\.[0-9a-f]{8} /qor/msg ifs -7 1\.500000 "hi there"\n)")))
        << out;
    // The \1 demands the same time stamp on both lines, and the \n directly before it that they
    // follow one another, so the two messages must have been printed as one bundle.
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(([0-9a-f]{8}\.[0-9a-f]{8}) /qor/b1 i 2147483647\n\1 /qor/b2 sf "x" -0\.250000\n)")))
        << out;
}
