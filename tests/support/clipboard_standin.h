// A clipboard for tests and fuzzing without a display: the "clipboard"
// class reads and writes this text (bound as its service) while the scope
// lives; every put counts as a change, and an image can be said to be there.
#pragma once

#include <cstring>
#include <string>

#include "editor/editing/clipboard.h"
#include "qor/qor.h"

namespace qor::test {

// Keeps one process-wide clipboard state and offers it through a table of functions that hold no
// data of their own. The scope class empties the state, puts the table in the service symbol's
// binding and sets the earlier binding back at its end. In between, reads and writes made through
// the service land in the same state that a test fills or inspects directly.
struct clipboard_standin_state {
    std::string text;
    bool has_text = false;
    bool image = false;
    long changes = 1;
    long reads = 0;
};

inline clipboard_standin_state &clipboard_standin() {
    static clipboard_standin_state s;
    return s;
}

// Puts text there as another program would.
inline void clipboard_standin_put(const std::string &text, bool image = false) {
    clipboard_standin_state &s = clipboard_standin();
    s.text = text;
    s.has_text = true;
    s.image = image;
    ++s.changes;
}

inline void clipboard_standin_empty() {
    clipboard_standin_state &s = clipboard_standin();
    s.text.clear();
    s.has_text = false;
    s.image = false;
    ++s.changes;
}

inline const qor::editing::clipboard_service &clipboard_standin_service() {
    static const qor::editing::clipboard_service service{
        [](long *length, char **h) -> long {
            clipboard_standin_state &s = clipboard_standin();
            ++s.reads;
            if (length) *length = static_cast<long>(s.text.size());
            if (!s.has_text) return -1;
            // One byte more than the text is asked for, to hold the closing zero: "abc" reports a
            // length of 3 in a handle of 4 bytes.
            if (!h || sysmem_resizehandle(h, static_cast<long>(s.text.size() + 1)) != 0) return -1;
            std::memcpy(*h, s.text.data(), s.text.size());
            (*h)[s.text.size()] = 0;
            return 0;
        },
        [](const char *text, long length) -> long {
            // A null text or a length of 0 or less is still a put: it leaves empty text with
            // has_text set, so a later read succeeds, while after clipboard_standin_empty() it
            // fails with -1.
            clipboard_standin_put(text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string());
            return 0;
        },
        []() -> long { return clipboard_standin().changes; },
        []() -> long { return 0; },
        [](t_jsurface **surface) -> long {
            if (surface) *surface = nullptr;
            // Only the question with a null surface can succeed; a caller that wants the surface
            // itself gets null and -1, even with an image said to be there.
            return clipboard_standin().image && !surface ? 0 : -1;
        },
    };
    return service;
}

class clipboard_standin_scope {
public:
    clipboard_standin_scope() {
        clipboard_initclass();
        clipboard_standin_empty();
        binding_ = gensym(qor::editing::kClipboardServiceName);
        previous_ = binding_->binding;
        binding_->binding = const_cast<qor::editing::clipboard_service *>(&clipboard_standin_service());
    }
    ~clipboard_standin_scope() { binding_->binding = previous_; }
    clipboard_standin_scope(const clipboard_standin_scope &) = delete;
    clipboard_standin_scope &operator=(const clipboard_standin_scope &) = delete;

private:
    symbol *binding_ = nullptr;
    void *previous_ = nullptr;
};

}  // namespace qor::test
