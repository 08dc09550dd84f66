// The code editors' command manager: the current menu bar's.
#include "app/interface/menu_model.h"
#include "editor/text/code_editor.h"

namespace qor::editor {

juce::ApplicationCommandManager *code_editor_command_manager() {
    qor::app::QorMenuModel *bar = qor::app::installed_menu_model();
    return bar ? bar->commandManager() : nullptr;
}

}  // namespace qor::editor
