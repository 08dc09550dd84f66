// The receiver's record and what its command families share: adding a
// method with its documentation mark, and answering a query by sending to
// the object bound to a name.
#pragma once

#include "qor/qor.h"

extern "C" {

// The receiver: one instance of the class "qor", bound to the symbol "qor".
// Every field but the build status is one of the class's attributes.
struct t_qor {
    object ob;
    object *activewindow;
    object *activenonfloatingwindow;
    t_atom_long eventinterval;
    symbol *fontpanelfontname;
    double fontpanelfontsize;
    double mixerlatency;
    double mixerramptime;
    double fontpanelfontcolor[4];  // red, green, blue, alpha
    t_atom_long locked;
    char fontpanelfontface;
    char mixerparallel;
    char mixerasyncmode;
    char mixergbitmode;
    char openqorzip;
    char scrollbarmode;
    char arrowkeysscrollpatcher;
    char nativefontpanel;
    char quitting;  // 1 while the quit road closes the windows
    char isruntime;
    char islib;
    symbol *qorurlproxy;
    symbol *buildstatus;
    char disablevirtualmidisources;
    char disablevirtualmididestinations;
    char quickrecord_state;
};

// The package manager on a package's page (none: its start page), and the
// documentation window with a configuration, for other parts of the program.
void qor_showpackagebrowser(symbol *package);
void qor_showbrowserwindow(symbol *configuration, symbol *s, long argc, atom *argv);

}  // extern "C"

namespace qor::app {

// How a method of the receiver is marked for the tools that list messages.
// While the class is being built, every method starts undocumented ("1");
// the documented ones are set to "0"; a few carry no mark at all.
enum class doc_mark { undocumented, documented, unmarked };

void receiver_mark(qorclass *c, const char *selector, doc_mark mark);

// Adds a method of the receiver's class and gives it its mark. The type
// codes follow the name, without the closing 0.
template <typename... Types>
void receiver_addmethod(qorclass *c, doc_mark mark, method m, const char *selector, Types... types) {
    class_addmethod(c, m, selector, static_cast<int>(types)..., 0);
    receiver_mark(c, selector, mark);
}

// Answers a query with one message to the object bound to the name: "int"
// or "float" with the value. Nothing is sent, and nothing said, when nothing
// is bound to it.
void receiver_reply_long(symbol *name, t_atom_long value);
void receiver_reply_float(symbol *name, double value);
// The same with a message without arguments whose selector is the answer.
void receiver_reply_selector(symbol *name, symbol *value);
// The object bound to the name, or null.
object *receiver_bound_object(symbol *name);
// The first atom when it is a symbol, or null.
symbol *receiver_first_sym(long argc, atom *argv);
// A new patcher ("nobox") made from attribute text ("@defrect ..."), or null.
object *receiver_patcher_from_attributes(const char *text);

// The receiver's methods of the scheduler, overdrive, quit and trace family.
void scheduler_commands_add(qorclass *c);

// The receiver's device-file and collective commands.
void device_commands_add(qorclass *c);

// The receiver's menu, command-state and Window-menu methods.
void menu_commands_add(qorclass *c);
// Whether the console has its item in the Window menu ("qorinwmenu").
bool console_in_window_menu();
// The receiver's document, window and file commands.
void document_commands_add(qorclass *c);
// Shows the folder's file in the desktop's file manager (through a
// "workspace" object, as the About window's links do).
void reveal_in_file_manager(t_path folder, const char *name);
// The receiver's documentation, appearance, environment and diagnostics
// commands.
void documentation_commands_add(qorclass *c);
void appearance_commands_add(qorclass *c);
void environment_commands_add(qorclass *c);
void diagnostics_commands_add(qorclass *c);
// The receiver's key commands, recent lists and menu enumerations.
void key_commands_add(qorclass *c);
// Defines the single-key commands the program ships (docs/features.md).
void key_commands_define_defaults();
void recent_commands_add(qorclass *c);
void enumeration_commands_add(qorclass *c);

}  // namespace qor::app
