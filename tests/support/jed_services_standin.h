// The text editor's questions to the application, answered by the test: the
// external-editor question (an answer and whether the box is ticked, counted
// each time it is asked) and the preferences folder.
#pragma once

#include "qor/qor.h"

namespace qor::test {

struct jed_services {
    long answer = 0;  // 1 save and open externally, 2 built-in window, 0 cancel
    char tick = 0;
    long asked = 0;
    t_path preferences = 0;  // 0: no preferences folder
};

jed_services &jed_services_record();

}  // namespace qor::test
