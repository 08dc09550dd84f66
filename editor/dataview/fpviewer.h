// The File Preferences window's viewer box ("fpviewer", in "box").
#pragma once

namespace qor::editor::dataview {

void fpviewer_initclass();

}  // namespace qor::editor::dataview
