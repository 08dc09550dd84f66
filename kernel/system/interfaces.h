// The installed core-to-application tables, for kernel code that calls an
// operation directly instead of through its forwarder.
#pragma once

#include "qor/qor_interfaces.hpp"

namespace qor::kernel {

// Null until the application installs the table; never changed afterwards.
extern qorcore_interface *g_qorcore_interface;
extern qorpatcher_interface *g_qorpatcher_interface;
extern interface_dialog *g_dialog_interface;
extern input_state_interface *g_input_state_interface;
extern interface_jboxview *g_jboxview_interface;
extern interface_jed *g_jed_interface;
extern interface_jfont *g_jfont_interface;
extern interface_jpatcher *g_jpatcher_interface;
extern interface_jpatchercontroller *g_jpatchercontroller_interface;
extern interface_qordb *g_qordb_interface;
extern interface_preferences *g_preferences_interface;
extern interface_project *g_project_interface;
extern interface_textfield *g_textfield_interface;
extern interface_wind *g_wind_interface;
extern interface_workspace *g_workspace_interface;
extern interface_xpcoll *g_xpcoll_interface;

// Writes a post to standard error as one line, prefixed by its kind
// ("error: ", "warning: ", "bug: "); used while no console can take it.
void post_to_stderr(long kind, const char *text);

}  // namespace qor::kernel
