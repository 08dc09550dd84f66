// Relocatable handles: each handle is the first field of a small master record
// that owns the data, so the handle stays valid while the data moves.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qor::platform {
namespace {

struct master {
    char *data;           // must stay the first field: a handle is &master::data
    std::size_t size;
    unsigned char state;  // 0x80 locked
};

thread_local int last_error = 0;

master *record(char **h) { return reinterpret_cast<master *>(h); }

}  // namespace

char **handle_new(std::size_t size) {
    auto *m = static_cast<master *>(std::malloc(sizeof(master)));
    if (!m) {
        last_error = -108;
        return nullptr;
    }
    m->data = static_cast<char *>(std::malloc(size ? size : 1));
    if (!m->data) {
        std::free(m);
        last_error = -108;
        return nullptr;
    }
    m->size = size;
    m->state = 0;
    last_error = 0;
    return &m->data;
}

void handle_dispose(char **h) {
    if (!h) return;
    master *m = record(h);
    std::free(m->data);
    std::free(m);
    last_error = 0;
}

std::size_t handle_size(char **h) { return h ? record(h)->size : 0; }

bool handle_set_size(char **h, std::size_t size) {
    if (!h) {
        last_error = -109;
        return false;
    }
    master *m = record(h);
    if (m->state & 0x80 && size > m->size) {
        // A locked block may not move.
        last_error = -117;
        return false;
    }
    char *p = static_cast<char *>(std::realloc(m->data, size ? size : 1));
    if (!p) {
        last_error = -108;
        return false;
    }
    m->data = p;
    m->size = size;
    last_error = 0;
    return true;
}

void handle_lock(char **h) {
    if (h) record(h)->state |= 0x80;
}

void handle_unlock(char **h) {
    if (h) record(h)->state &= static_cast<unsigned char>(~0x80);
}

unsigned char handle_state(char **h) { return h ? record(h)->state : 0; }

int handle_last_error() { return last_error; }

}  // namespace qor::platform
