// What must hold for binary data kept as text: any bytes encode into an
// entry that decodes to the same bytes, and an entry made from any count
// and text either decodes (the text long enough, every character of the
// alphabet, the count within the limit) into bytes whose encoding decodes
// to them again, or is refused with -1 and nothing given.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_binarydata.h"

namespace qor::fuzz {

inline bool binary_text_valid(const std::string &text) {
    static const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    for (char c : text)
        if (!c || !std::strchr(alphabet, c)) return false;
    return true;
}

// Decodes the entry under "data" of the dictionary; "" with the bytes, or why not.
inline std::string binary_decode(t_dictionary *d, std::vector<std::uint8_t> *out, long *result) {
    object *array = nullptr;
    if (dictionary_getatomarray(d, gensym("data"), &array) != 0 || !array) return "no entry was appended";
    char *bytes = nullptr;
    long n = -7;
    symbol *type = nullptr;
    *result = atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(array), &bytes, &n, &type);
    if (*result != 0) {
        if (bytes || n != -7 || type) return "a refusal gave something back";
        return "";
    }
    if (!bytes || n <= 0 || !type) return "a decoding gave nothing back";
    out->assign(reinterpret_cast<std::uint8_t *>(bytes), reinterpret_cast<std::uint8_t *>(bytes) + n);
    sysmem_freeptr(bytes);
    return "";
}

// The bytes encoded and decoded.
inline std::string binary_encode_roundtrip(const std::uint8_t *data, std::size_t size) {
    {
        t_dictionary *d = dictionary_new();
        if (binarydata_appendtodictionary(data, static_cast<long>(size), gensym("data"), gensym("blob"), d) != 0) {
            object_free(d);
            return "encoding refused its bytes";
        }
        std::vector<std::uint8_t> back;
        long result = 0;
        std::string failure = binary_decode(d, &back, &result);
        object_free(d);
        if (!failure.empty()) return failure;
        if (result != 0) return "an encoding did not decode";
        if (back != std::vector<std::uint8_t>(data, data + size)) return "the bytes changed on the way";
    }
    return "";
}

inline std::string binary_data_roundtrip(const std::uint8_t *data, std::size_t size) {
    if (size > 0) {
        std::string failure = binary_encode_roundtrip(data, size);
        if (!failure.empty()) return failure;
    }
    // The first four bytes as a count, the rest as the text.
    if (size < 4) return "";
    int32_t count = 0;
    std::memcpy(&count, data, 4);
    std::string text(reinterpret_cast<const char *>(data + 4), size - 4);
    text = text.substr(0, text.find('\0'));
    t_dictionary *d = dictionary_new();
    atom av[3];
    atom_setlong(av, count);
    atom_setsym(av + 1, gensym("blob"));
    atom_setobj(av + 2, reinterpret_cast<object *>(string_new(text.c_str())));
    dictionary_appendatomarray(d, gensym("data"),
                               reinterpret_cast<object *>(atomarray_newflags(3, av, ATOMARRAY_FLAG_FREECHILDREN)));
    std::vector<std::uint8_t> decoded;
    long result = 0;
    std::string failure = binary_decode(d, &decoded, &result);
    object_free(d);
    if (!failure.empty()) return failure;
    const bool acceptable = count > 0 && count <= BINARYDATA_MAXBYTES &&
                            text.size() >= static_cast<std::size_t>((8 * static_cast<int64_t>(count) + 5) / 6) &&
                            binary_text_valid(text);
    if (acceptable != (result == 0)) return acceptable ? "a sound entry was refused" : "a damaged entry was decoded";
    if (result != 0) return "";
    if (decoded.size() != static_cast<std::size_t>(count)) return "the count was not kept";
    return binary_encode_roundtrip(decoded.data(), decoded.size());
}

}  // namespace qor::fuzz
