// Whether an object was freed by a call it made: a clock function, a
// callback or a queue's function may free the very object that called it.
// The object keeps a `bool *` slot (null when nothing watches); a watch
// fills it for the length of the call, and the object's free function tells
// it. Watches nest: a watch whose object is freed tells the one around it,
// and only a watch whose object is still there puts the slot back.
#pragma once

namespace qor::kernel {

class free_watch {
public:
    explicit free_watch(bool *&slot) : slot_(slot), outer_(slot) { slot_ = &freed_; }
    ~free_watch() {
        if (!freed_)
            slot_ = outer_;
        else if (outer_)
            *outer_ = true;
    }
    free_watch(const free_watch &) = delete;
    free_watch &operator=(const free_watch &) = delete;

    // Once true, the object is gone and nothing of it may be touched.
    bool freed() const { return freed_; }

    // For the free function: tells the watch under way, if any.
    static void tell(bool *&slot) {
        if (slot) *slot = true;
        slot = nullptr;
    }

private:
    bool *&slot_;
    bool *outer_;
    bool freed_ = false;
};

}  // namespace qor::kernel
