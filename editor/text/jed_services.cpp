// What the text editor asks of the layers below it: the external-editor
// question, the preferences folder, and its place in the patcher layer's
// start-up.
#include "app/widgets/dialogs_internal.h"
#include "editor/text/codebox.h"
#include "editor/text/jed.h"
#include "editor/text/jed_window.h"
#include "files/paths/standard_folders.h"
#include "patcher/editing/editor_services.h"

namespace qor::editor {

long jed_ask_external(char *remember) {
    if (remember) *remember = 0;
    if (qor::app::dialogs_suppressed()) return 0;
    constexpr long kFlags = 0x34;  // no field, Yes/No/Cancel, a check box
    char ticked = 0;
    const long answer = cocoa_utils_textdialog(str_tr("The contents are unsaved. Would you like to save them now?"),
                                               str_tr("Only files on disk can be opened using the external editor"),
                                               str_tr("Remember this choice and don't show this dialog again."),
                                               kFlags, nullptr, &ticked);
    if (remember) *remember = ticked;
    return answer;
}

t_path jed_preferences_folder() {
    t_path folder = 0;
    return preferences_path(nullptr, 0, &folder) == 0 ? folder : 0;
}

}  // namespace qor::editor

namespace {
// The patcher interface start-up registers the class, and its built-in
// window's class, in its place.
const bool g_jed_filed = [] {
    qor::patcher::interface_step_set("jed_initclass", [] {
        qor::editor::jed_initclass();
        jed_juce_editor_initclass();
        codebox_initclass();
    });
    return true;
}();
}  // namespace
