// What must hold for any bytes read as one remote-object message: a message
// that reads has a selector and a content block within its bound that
// matches its length; one that does not read leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/remote/remote_message.h"

namespace qor::fuzz {

inline std::string remote_message_check(const std::uint8_t *data, std::size_t size) {
    using namespace qor::app::remote;
    memory_source source(reinterpret_cast<const char *>(data), size);
    // Up to three messages from one stream, as a reader would take them.
    for (int i = 0; i < 3; ++i) {
        message m;
        const long r = read_message(source, m);
        if (r != 0) {
            if (m.selector || m.argv || m.content || m.argc || m.content_length)
                return "a failed read left a message behind";
            break;
        }
        if (!m.selector) return "a message without a selector";
        if (m.content_length < 0 || m.content_length > kMaxContent) return "content length out of bounds";
        if ((m.content != nullptr) != (m.content_length > 0)) return "content and its length disagree";
        if (m.content && m.content[m.content_length] != 0) return "content is not terminated";
        if (m.argc < 0 || (m.argc > 0 && !m.argv)) return "atoms and their count disagree";
        if (std::string(m.selector->name).size() >= static_cast<std::size_t>(kHeaderBuffer)) return "selector too long";
    }
    return "";
}

}  // namespace qor::fuzz
