// Listener objects for tests of extensions, registration and notification:
// each records the notifications it hears (with sender, data and the
// sender's registered name) and its freeing. Several classes share the
// record: two of them differ only by name (for tests of class filters and
// name clashes), one keeps its extension at an offset, one is a box class.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "race.h"
#include "qor/qor.h"

namespace qor::test {

struct heard {
    std::string message;
    void *sender;
    void *data;
    symbol *name;  // the sender's registered name
};

struct listener {
    object ob;
    long id;
    std::vector<heard> *log;  // when set
    t_hashtab *extension;     // used by the class with an extension offset
};

// Listeners record their frees the way probes do.
using freed_log = probe_log;

inline freed_log &listeners_freed() {
    static freed_log log;
    return log;
}

inline void listener_free(listener *x) { listeners_freed().add(x->id); }

inline long listener_notify(listener *x, symbol *name, symbol *msg, void *sender, void *data) {
    if (x->log) x->log->push_back({msg ? msg->name : "(null)", sender, data, name});
    return 0;
}

// The messages a log heard, in order.
inline std::vector<std::string> messages(const std::vector<heard> &log) {
    std::vector<std::string> out;
    for (const heard &h : log) out.push_back(h.message);
    return out;
}

enum class kind { plain, other, offset, boxed, ui, small, mute };

inline qorclass *listener_class(kind k) {
    static qorclass *classes[7] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        struct row {
            kind k;
            const char *name;
            const char *space;
        };
        for (row s : {row{kind::plain, "lt_listener", "nobox"}, row{kind::other, "lt_other", "nobox"},
                       row{kind::offset, "lt_offset", "nobox"}, row{kind::boxed, "lt_boxed", "box"},
                       row{kind::ui, "lt_ui", "box"}, row{kind::small, "lt_small", "nobox"},
                       row{kind::mute, "lt_mute", "nobox"}}) {
            qorclass *c = class_new(s.name, nullptr, as_method(listener_free), sizeof(listener), nullptr, 0);
            if (s.k != kind::mute) class_addmethod(c, as_method(listener_notify), "notify", ARG_DIRECT, 0);
            if (s.k == kind::offset) class_obexoffset_set(c, offsetof(listener, extension));
            if (s.k == kind::small) c->smallheader = 1;
            if (s.k == kind::ui) c->flags |= CLASS_FLAG_UIOBJECT;
            class_register(gensym(s.space), c);
            classes[static_cast<int>(s.k)] = c;
        }
    });
    return classes[static_cast<int>(k)];
}

inline listener *make_listener(long id, std::vector<heard> *log = nullptr, kind k = kind::plain) {
    auto *x = static_cast<listener *>(object_alloc(listener_class(k)));
    x->id = id;
    x->log = log;
    return x;
}

inline object *O(listener *x) { return &x->ob; }

}  // namespace qor::test
