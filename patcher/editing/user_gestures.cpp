// User gestures, one record per thread behind a thread-local key: the open
// kinds and the functions waiting for the last kind to end.
#include <mutex>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_usergesture.h"

struct _usergesture {
    unsigned long long kinds = 0;
    // Made on the first subscription; each entry is the pair as given.
    std::vector<std::pair<void (*)(void *), void *>> *subscribers = nullptr;
};

namespace {

void free_gesture_record(void *p) {
    auto *record = static_cast<t_usergesture *>(p);
    if (!record) return;
    delete record->subscribers;
    delete record;
}

// The key, made on first use by any thread.
t_systhread_key gesture_key() {
    static std::once_flag once;
    static t_systhread_key key = nullptr;
    std::call_once(once, [] { systhread_key_create(&key, nullptr); });
    return key;
}

t_usergesture *gesture_record() { return static_cast<t_usergesture *>(systhread_getspecific(gesture_key())); }

// A thread that ends with a gesture open frees its record without calling
// the subscribers (the key itself takes no destructor).
struct gesture_reaper {
    ~gesture_reaper() {
        if (t_usergesture *record = gesture_record()) {
            systhread_setspecific(gesture_key(), nullptr);
            free_gesture_record(record);
        }
    }
};
void reap_at_thread_exit() { thread_local gesture_reaper reaper; }

}  // namespace

extern "C" {

t_usergesture *usergesture_begin(unsigned long long kinds) {
    t_usergesture *record = gesture_record();
    if (!record) {
        reap_at_thread_exit();
        record = new t_usergesture;
        record->kinds = kinds;
        systhread_setspecific(gesture_key(), record);
        return record;
    }
    if ((record->kinds & kinds) == 0) record->kinds |= kinds;
    return record;
}

t_usergesture *usergesture_end(unsigned long long kinds) {
    t_usergesture *record = gesture_record();
    if (!record) return nullptr;
    record->kinds &= ~kinds;
    if (record->kinds) return record;
    // The slot is cleared first: a subscriber may open the next gesture.
    systhread_setspecific(gesture_key(), nullptr);
    if (record->subscribers)
        for (const auto &[fn, data] : *record->subscribers)
            if (fn) fn(data);
    free_gesture_record(record);
    return nullptr;
}

long usergesture_isopen(unsigned long long kinds) {
    const t_usergesture *record = gesture_record();
    return record && (record->kinds & kinds) ? 1 : 0;
}

long usergesture_add_tarv_undo_subscriber(void (*fn)(void *), void *data) {
    t_usergesture *record = gesture_record();
    if (!record) return 0;
    if (!record->subscribers) record->subscribers = new std::vector<std::pair<void (*)(void *), void *>>;
    for (const auto &entry : *record->subscribers)
        if (entry.first == fn && entry.second == data) return 0;
    record->subscribers->emplace_back(fn, data);
    return 1;
}

}  // extern "C"
