// The text editor's questions to the application as the test answers them.
#include "tests/support/jed_services_standin.h"

#include "editor/text/jed.h"

namespace qor::test {

jed_services &jed_services_record() {
    static jed_services r;
    return r;
}

}  // namespace qor::test

namespace qor::editor {

long jed_ask_external(char *remember) {
    qor::test::jed_services &r = qor::test::jed_services_record();
    ++r.asked;
    if (remember) *remember = r.tick;
    return r.answer;
}

t_path jed_preferences_folder() { return qor::test::jed_services_record().preferences; }

}  // namespace qor::editor
