// A console that, as an error object listening to it does, answers the
// first error it is told at once with a message into a box's inlet.
#pragma once

#include "qor/qor.h"
#include "quiet_core_table.h"

namespace qor::test {

struct answering_console : console {
    object *box = nullptr;
    long inlet = 0;
    const char *answer = "";
    bool answered = false;
    void object_poststring(object *x, long kind, long flags, const char *text) override {
        console::object_poststring(x, kind, flags, text);
        if (kind != POST_ERROR || !box || answered) return;
        answered = true;
        object *to = inlet ? static_cast<object *>(inlet_nth(box, inlet)) : box;
        object_method_typed(to, gensym(answer), 0, nullptr, nullptr);
    }
};

}  // namespace qor::test
