// The line reader shared by the connections (see remote_message.h).
#pragma once

#include "qor/qor_memory.h"

namespace qor::app::remote {

// Keeps used + 1 within the capacity so that the closing zero has room. The block doubles from 256
// to 65536 bytes, so the longest line taken has 65535 characters. When the stream ends early the
// result is -1 but the text so far is handed over; on lack of memory or room, text and length stay
// untouched.
template <class NextByte>
long read_line(NextByte &&next, char **text, long *length) {
    long capacity = 256, used = 0;
    auto *buffer = static_cast<char *>(sysmem_newptr(capacity));
    if (!buffer) return -1;
    long result = -1;
    for (;;) {
        char c = 0;
        if (next(c) != 1) break;
        if (c == '\r') continue;
        if (c == '\n') {
            result = 0;
            break;
        }
        if (used + 1 >= capacity) {
            if (capacity >= kMaxLine) {
                sysmem_freeptr(buffer);
                return -1;
            }
            auto *grown = static_cast<char *>(sysmem_resizeptr(buffer, capacity * 2));
            if (!grown) {
                sysmem_freeptr(buffer);
                return -1;
            }
            buffer = grown;
            capacity *= 2;
        }
        buffer[used++] = c;
    }
    buffer[used] = 0;
    *text = buffer;
    *length = used;
    return result;
}

}  // namespace qor::app::remote
