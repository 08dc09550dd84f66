// The OSC reader's checks, shared by the fuzz target and the corpus replay in
// osc_test.
//
// The input is one packet's bytes. What must hold:
//   - reading them as a bundle (when they begin with "#bundle") or as a
//     message never crashes and never reads past them; the result is 0 or -1;
//   - a message that reads gives at most one atom per type tag, and its
//     numbers and strings written back as a message read again as the same
//     values (a double as the float it is written as);
//   - the bytes up to the first zero byte, as an address pattern, matched
//     against the bytes after it, give one of the known codes, with offsets
//     inside the two texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::fuzz {

namespace osc_detail {

inline void free_atoms(t_atom_long ac, atom *av) {
    if (!av) return;
    for (t_atom_long i = 0; i < ac; ++i)
        if (av[i].type == ATOM_OBJ && av[i].value.w_obj) object_free(av[i].value.w_obj);
    sysmem_freeptr(av);
}

struct atoms {
    t_atom_long ac = 0;
    atom *av = nullptr;
    ~atoms() { free_atoms(ac, av); }
};

inline bool is_string(const atom &a) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == gensym("string");
}

inline std::string check_message(const std::uint8_t *data, std::size_t size) {
    atoms in;
    symbol *address = nullptr;
    const long result = osc_util_OSCMessageToQorAtoms(static_cast<long>(size), reinterpret_cast<const char *>(data),
                                                      &address, &in.ac, &in.av);
    if (result != 0 && result != -1) return "the message reader answered " + std::to_string(result);
    if (result != 0) return {};
    if (!address) return "no address";
    // The number of type tags bounds the atoms.
    const std::size_t tags_at = (std::strlen(address->name) & ~std::size_t(3)) + 4;
    const std::size_t ntags = tags_at < size ? strnlen(reinterpret_cast<const char *>(data) + tags_at, size - tags_at) : 0;
    if (static_cast<std::size_t>(in.ac) > (ntags ? ntags - 1 : 0)) return "more atoms than type tags";

    // Numbers and strings, written back and read again.
    std::vector<atom> out;
    for (t_atom_long i = 0; i < in.ac; ++i) {
        const atom &a = in.av[i];
        atom b = a;
        if (is_string(a)) {
            const char *t = string_getptr(reinterpret_cast<t_string *>(a.value.w_obj));
            atom_setsym(&b, gensym(t ? t : ""));
        } else if (a.type == ATOM_FLOAT) {
            atom_setfloat(&b, static_cast<float>(a.value.w_float));
        } else if (a.type != ATOM_LONG) {
            continue;
        }
        out.push_back(b);
    }
    int32_t used = 0, capacity = 0;
    char *buffer = nullptr;
    if (osc_util_QorAtomsToOSCMessage(address->name, static_cast<long>(out.size()), out.data(), &used, &capacity,
                                      &buffer) != 0) {
        sysmem_freeptr(buffer);
        return "writing the values back failed";
    }
    atoms again;
    symbol *address2 = nullptr;
    const long reread = osc_util_OSCMessageToQorAtoms(used - 4, buffer + 4, &address2, &again.ac, &again.av);
    const bool sized = osc_util_readInt32(buffer) == used - 4 && used % 4 == 0;
    sysmem_freeptr(buffer);
    if (!sized) return "the element's size is wrong";
    if (reread != 0) return "what was written does not read";
    if (address2 != address) return "the address changed";
    if (static_cast<std::size_t>(again.ac) != out.size()) return "the count changed";
    for (std::size_t i = 0; i < out.size(); ++i) {
        const atom &w = out[i], &r = again.av[i];
        if (w.type == ATOM_LONG && (r.type != ATOM_LONG || r.value.w_long != w.value.w_long)) return "an integer changed";
        if (w.type == ATOM_FLOAT) {
            const bool same = r.type == ATOM_FLOAT && (r.value.w_float == w.value.w_float ||
                                                       (r.value.w_float != r.value.w_float && w.value.w_float != w.value.w_float));
            if (!same) return "a float changed";
        }
        if (w.type == ATOM_SYM &&
            (!is_string(r) || std::strcmp(string_getptr(reinterpret_cast<t_string *>(r.value.w_obj)), w.value.w_sym->name) != 0))
            return "a string changed";
    }
    return {};
}

inline std::string check_bundle(const std::uint8_t *data, std::size_t size) {
    t_dictionary *d = dictionary_new();
    if (!d) return "no dictionary";
    const long result = osc_util_OSCBundleToDictionary(static_cast<long>(size), reinterpret_cast<const char *>(data), d);
    object_free(d);
    if (result != 0 && result != -1) return "the bundle reader answered " + std::to_string(result);
    return {};
}

inline std::string check_pattern(const std::uint8_t *data, std::size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const std::string pattern(text, strnlen(text, size));
    const std::size_t rest = pattern.size() < size ? pattern.size() + 1 : size;
    const std::string address(text + rest, strnlen(text + rest, size - rest));
    long po = -1, ao = -1;
    const long code = osc_match_pattern(pattern.c_str(), address.c_str(), &po, &ao);
    switch (code) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 11: case 12: break;
        default: return "osc_match_pattern answered " + std::to_string(code);
    }
    if (!pattern.empty() && pattern[0] != '#' &&
        (po < 0 || ao < 0 || static_cast<std::size_t>(po) > pattern.size() || static_cast<std::size_t>(ao) > address.size()))
        return "an offset lies outside its text";
    return {};
}

}  // namespace osc_detail

inline std::string osc_roundtrip(const std::uint8_t *data, std::size_t size) {
    using namespace osc_detail;
    const bool bundle = size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
    std::string failure = bundle ? check_bundle(data, size) : check_message(data, size);
    if (failure.empty()) failure = check_pattern(data, size);
    return failure;
}

}  // namespace qor::fuzz
