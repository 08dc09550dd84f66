// The code editors' command manager in the tests: there is no menu bar.
#include "editor/text/code_editor.h"

namespace qor::editor {

juce::ApplicationCommandManager *code_editor_command_manager() { return nullptr; }

}  // namespace qor::editor
