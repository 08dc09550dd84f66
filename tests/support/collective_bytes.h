// Collective and device files built byte by byte, for tests that need files
// the writer would never make (fields in another order, damaged sizes), for
// the fuzz targets' seeds and for the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qor::test::bytes {

inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

inline uint32_t read_be32(const std::string &s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// A chunk: type, big-endian size counting the header, body.
inline std::string chunk(const std::string &type, const std::string &body) {
    return type.substr(0, 4) + be32(static_cast<uint32_t>(8 + body.size())) + body;
}

inline std::string int_field(const std::string &type, uint32_t v) { return chunk(type, be32(v)); }

inline std::string string_field(const std::string &type, const std::string &text) {
    std::string body = text + '\0';
    while (body.size() % 4) body += '\0';
    return chunk(type, body);
}

struct entry {
    std::string name;
    std::string data;
    std::string type = "TEXT";
    uint32_t flags = 0;
    uint32_t date = 0;
};

// The fields of an entry in the writer's order, at the given offset.
inline std::string entry_fields(const entry &e, uint32_t offset) {
    return int_field("type", read_be32(e.type, 0)) + (e.name.empty() ? "" : string_field("fnam", e.name)) +
           int_field("sz32", static_cast<uint32_t>(e.data.size())) + int_field("of32", offset) +
           int_field("vers", 0) + int_field("flag", e.flags) + int_field("mdat", e.date);
}

// A whole collective file; dire_bodies, when given, replaces the fields of
// each entry (same order as entries).
inline std::string collective(const std::vector<entry> &entries, const std::vector<std::string> &dire_bodies = {},
                              const std::string &after = "") {
    std::string data, directory;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t offset = static_cast<uint32_t>(16 + data.size());
        data += entries[i].data;
        directory += chunk("dire", i < dire_bodies.size() ? dire_bodies[i] : entry_fields(entries[i], offset));
    }
    const uint64_t dirpos = 16 + data.size();
    return "qb@c" + be32(16) + be32(static_cast<uint32_t>(dirpos >> 32)) + be32(static_cast<uint32_t>(dirpos)) + data +
           chunk("dlst", directory) + after;
}

// A device-file block: type, little-endian payload length, payload.
inline std::string block(const std::string &type, const std::string &payload) {
    return type.substr(0, 4) + le32(static_cast<uint32_t>(payload.size())) + payload;
}

}  // namespace qor::test::bytes
