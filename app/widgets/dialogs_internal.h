// What the alerts, the file dialogs and the receiver share inside the
// application: the alert with its answer when nothing can be shown, the two
// switches the receiver keeps for the dialogs, and the formatted notice.
#pragma once

#include <cstdarg>

#include "qor/qor_dialogs.h"

namespace qor::app {

// Shows the alert (or asks the test's answerer); without a display writes it
// to standard error and returns headless_answer. 0 for a null message.
short show_alert(const t_alert_request &request, short headless_answer);

// The receiver's "testing_dialogsuppress": every dialog answers at once.
bool dialogs_suppressed();
void dialogs_suppress(bool on);
// The receiver's "setdlgtofilepath": saveasdialog_pathset takes its folder.
bool dialog_to_file_path();
void dialog_to_file_path_set(bool on);

// The remembered folder of a key, 0 when none (for tests and the dialogs).
t_path dialog_remembered(t_fourcc key);
// Forgets every remembered folder and one-shot setting (tests, restarts).
void dialogs_reset();

// The receiver's dialog switches: "testing_dialogsuppress",
// "setdlgtofilepath", "getsetdlgtofilepath", "setdialogpath".
void dialog_commands_add(qorclass *c);

}  // namespace qor::app

extern "C" {
// The notice behind the core table's ouchstring.
void ouchstring_va(const char *fmt, va_list args);
}
