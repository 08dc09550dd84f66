// Errors of the regular-expression objects, held back while their caller
// holds locks.
//
// A post reaches whatever listens to the console at once, and a listener
// (an error object) may send a message straight back into the box whose
// call is being reported. A box that calls a regular-expression object
// under its own lock declares a hold before it takes the lock: the errors
// of the calls made meanwhile on its thread are kept, and posted, by the
// same objects and in the same order, when the hold ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qor/qor.h"

namespace qor::objects {

class held_regex_errors {
public:
    held_regex_errors();
    ~held_regex_errors();
    held_regex_errors(const held_regex_errors &) = delete;
    held_regex_errors &operator=(const held_regex_errors &) = delete;

    // Keeps one error of object x (null: no object).
    void keep(object *x, std::string text) { kept_.emplace_back(x, std::move(text)); }

private:
    held_regex_errors *outer_;
    std::vector<std::pair<object *, std::string>> kept_;
};

// Reports an error of a regular-expression object: kept by the calling
// thread's hold when there is one, else posted.
void regex_error(object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qor::objects
