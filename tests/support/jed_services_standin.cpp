// The text editor's questions to the application as the test answers them.
#include "tests/support/jed_services_standin.h"

#include "editor/fonts/font_panel.h"
#include "editor/text/jed.h"
#include "qor/qor.h"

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

// The font panel's side of a client window, as the test's copy of the text
// editor sees it: the window's own font attributes, no panel.
namespace qor::editor::fonts {

void fontpanel_clientwindow_initclass(qorclass *) {}

void fontpanel_clientwindow_setfontinfo(object *window, symbol *name, long face, double size) {
    if (!window) return;
    if (name) object_attr_setsym(window, gensym("fontname"), name);
    object_attr_setfloat(window, gensym("fontsize"), size);
    object_attr_setlong(window, gensym("fontface"), face);
}

void fontpanel_clientwindow_getfontinfo(object *window, symbol **name, double *size, long *face) {
    if (!window) return;
    if (name) *name = object_attr_getsym(window, gensym("fontname"));
    if (size) *size = object_attr_getfloat(window, gensym("fontsize"));
    if (face) *face = static_cast<long>(object_attr_getlong(window, gensym("fontface")));
}

}  // namespace qor::editor::fonts
