// The crash-recovery log of an edit controller: while its patcher has unsaved
// changes, a JSON file in the user's "Crash Recovery" folder holds the undo
// commands between the saved state and the present one, so that a restore
// after a crash can open the saved file and replay them. The same "undo"
// dictionary may come inside a patcher document.
#pragma once

#include <deque>
#include <string>

#include "editor/editing/controller.h"
#include "qor/qor.h"

namespace qor::editing {

// The largest log file read back.
constexpr std::size_t kCrashLogCap = 64u * 1024 * 1024;
// The largest serial number a history read back may hold: no patcher gets
// that many edits, and numbering on from it cannot run over.
constexpr t_atom_long kCrashLogSerialCap = t_atom_long(1) << 52;

// The "Crash Recovery" folder of the Settings folder (private to the user),
// made when missing; empty when it cannot be had.
std::string crashlog_folder();
// The native path of a log of that name in the folder.
std::string crashlog_path(const char *name);
// The first free log name for the moment: "stack-Y-MM-DD_hh-mm-ss.log", then
// the same with "[1]", "[2]"... before ".log".
std::string crashlog_free_name(const t_datetime &when);

// The commands of the stack that lead from the saved state to the present one.
std::deque<t_undoable_command *> undomanager_create_commands_to_save_list(t_undomanager *m,
                                                                         std::deque<t_undoable_command *> *stack);
// Adds "undo" to the dictionary: the selected commands, or with all both whole
// stacks. -1 (nothing added) when there is nothing to write.
long undomanager_appendtodictionary(t_undomanager *m, t_dictionary *d, bool all);
long undomanager_appendstacktodictionary(const char *key, const std::deque<t_undoable_command *> &list,
                                         t_dictionary *d);
long undoable_command_appendlisttodictionary(const invocation_list &list, const char *key, t_dictionary *d);

// Replaces both stacks from the dictionary's "undo" (or the dictionary itself
// when it holds the stacks directly). Only the edit messages a recording
// makes are accepted: anything else refuses the whole of it, with a message
// on the console, and leaves the stacks as they were. 0, or -1.
long undomanager_fromdictionary(t_undomanager *m, t_dictionary *d);
t_undoable_command *undoable_command_new_fromdictionary(t_dictionary *d, object *controller, std::string *refused);
bool undoable_command_newlist_fromatoms(long count, atom *atoms, object *controller, invocation_list &out,
                                        std::string *refused);

// The writer (the function of the manager's log qelem), the creator and the
// reader with its replay.
void undomanager_doupdatelogfile(t_undomanager *m);
void jpatchercontroller_createlogfile(t_jpatchercontroller *x);
void undomanager_loadfromlogfile(t_undomanager *m);
// Deletes the controller's log file and forgets its name.
void jpatchercontroller_deletelogfile(t_jpatchercontroller *x);
// The controller's messages of its log: "createlogfile", "updatelogfile",
// "loadfromlogfile", "getlogfilename" and "setlogfilename" (direct calls).
void add_crash_log_methods(qorclass *c);
// Whether crash recovery is switched off ("crashrecovery" "Never").
bool crashrecovery_off();

}  // namespace qor::editing
