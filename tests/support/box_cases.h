// Tables of message steps run on new boxes: each case makes a box from its
// class name and arguments, sends its steps (a typed message into an inlet:
// "list 1 2", "int 3", "bang") and compares what came out of the outlets
// ("outlet:message", as test_box records it).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_harness.h"

namespace qor::test {

struct step {
    long inlet;
    std::string text;
};

// Runs the steps on a new box and gives what came out.
inline std::vector<std::string> run(const char *box, const std::string &args, const std::vector<step> &steps) {
    test_box b(box, args);
    if (!b.x) return {"<no box>"};
    for (const step &s : steps) b.say(s.inlet, s.text);
    return b.take();
}

struct box_case {
    const char *box;
    const char *args;
    std::vector<step> steps;
    std::vector<std::string> expected;
};

inline void run_cases(const std::vector<box_case> &cases) {
    for (const box_case &c : cases) {
        std::string trace = std::string(c.box) + " " + c.args + ":";
        for (const step &s : c.steps) trace += " [" + std::to_string(s.inlet) + "] " + s.text + ";";
        SCOPED_TRACE(trace);
        EXPECT_EQ(run(c.box, c.args, c.steps), c.expected);
    }
}

}  // namespace qor::test
