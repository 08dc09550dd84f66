// What the alerts, the file dialogs and the receiver share inside the
// application: the alert with its answer when nothing can be shown, the two
// switches the receiver keeps for the dialogs, and the formatted notice.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"

namespace juce {
class TopLevelWindow;
}

extern "C" {
// The match test of the search for a remembered folder: whether the keys are
// equal.
long fileutils_findpathkey(t_atom_long key, t_atom_long wanted);
}

namespace qor::app {

// Shows the alert (or asks the test's answerer); without a display writes it
// to standard error and answers as its cancelling button would. 0 for a
// null message.
short show_alert(const t_alert_request &request);
// Whether an alert is answered by someone: a window can show it, or a test's
// answerer is installed. Otherwise it answers as its cancelling button would.
bool alerts_can_ask();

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

// Puts the dialog over the window of a native handle (a sheet), else in the
// middle of the screen.
void centre_on_window(juce::TopLevelWindow &dialog, void *syswind);

// The multiple-file panel (never suppressed): 0 with *chosen a list of
// t_jdialog_file, else 1 with *chosen left alone.
short run_multiple_panel(t_linklist **chosen, t_path initial, t_filetypelist *list, long mode);
// One entry of that list for a full path: a folder has an empty name and the
// type "fold". Null when the path is not known to the file layer.
t_jdialog_file *multiple_entry(const std::string &full);

// Zeroes bytes in a way the compiler keeps; the string is emptied too.
void scrub_bytes(void *data, std::size_t size);
void scrub_string(std::string &s);

// How an alert or a prompt ended: its default, alternate ("Cancel") or other
// button; any other code is some other ending (Escape, closing).
enum : long { ANSWER_DEFAULT = 1000, ANSWER_ALTERNATE = 1001, ANSWER_OTHER = 1002 };

// What a text prompt asks, for a test that answers in the user's place: the
// answerer returns how it ended and, for the default button, fills entered.
struct text_request {
    void *syswind = nullptr;
    const char *message = "";
    const char *text = "";      // the field's text, or the secondary text without a field
    const char *checkbox = nullptr;
    long flags = 0;
    const char *buttons[3] = {};  // default, alternate (or null), other (or null)
    bool field = false, password = false;
    bool checked = false;       // in: ticked at opening; out: at the end
    std::string entered;
};
using text_answerer = long (*)(text_request &request, void *arg);
void text_dialog_setanswerer(text_answerer answer, void *arg);

}  // namespace qor::app

extern "C" {
// The notice behind the core table's ouchstring.
void ouchstring_va(const char *fmt, va_list args);
// The pointer leaves every component before a modal loop of our own starts.
void cancel_juce_mouse_events(void);
// The text prompt: 1 for the default button, 2 for "No" (flags 0x10, 0x40),
// 0 otherwise; the entered text stays ours until the next confirmed prompt.
long cocoa_utils_textdialog(const char *message, const char *text, const char *checkbox, long flags, char **out,
                            char *checked);
}
