// Other processes of the OS: starting a program, probing, reaping and
// killing a process, the executable a process runs, its word size and the
// list of running processes. Stands in for the desktop's process manager.
// Process ids outside 1..INT_MAX name no process here: 0 and negative ids
// would mean process groups or every process to kill() and waitpid().
#pragma once

#include <string>
#include <vector>

namespace qor::platform {

// Whether the id can name a single process.
bool process_id_valid(long pid);

// Starts the executable at an absolute native path with the argument vector
// (args[0] is the program's name as it sees it) and this process's
// environment. No shell takes part: the arguments reach the program exactly
// as given. The child starts with no blocked signals and every signal's
// default action. The new process's id, or a negative error number when it
// could not be started (an executable that cannot be run included).
long process_spawn(const std::string &executable, const std::vector<std::string> &args);

// The absolute path of the first executable file of that name in the folders
// of $PATH; empty when there is none (or the name holds a '/').
std::string program_in_path(const std::string &name);

// Opens an address or a file with the desktop's handler: "xdg-open", found
// along $PATH, started directly with the target as its one argument and
// waited for. 0 when it succeeded; its exit status when it failed; a negative
// error number when it could not be started (-ENOENT when it is missing).
long desktop_open(const std::string &target);

// The signal-0 probe: false only when there is no such process (a process
// owned by another user exists).
bool process_exists(long pid);

enum class reap_result {
    running,    // a child that has not ended
    ended,      // a child that had ended and has now been reaped
    not_child   // not a child of this process (or already reaped elsewhere)
};
// Reaps the process without waiting; status gets the raw wait status of an
// ended child when it is not null.
reap_result process_reap_nowait(long pid, int *status);

// For a child started and left to itself: a thread of its own waits for it
// to end and reaps it, so that it does not stay in the process table until
// this program ends. Nothing else may wait for the same child.
void process_reap_when_ended(long pid);

// Sends the kill signal: 0 or an error number.
int process_kill(long pid);

// The absolute path of the executable the process runs; empty when the OS
// does not tell.
std::string process_executable(long pid);

// Whether the process runs a 64-bit executable; known is false when the OS
// does not tell.
bool process_is_64bit(long pid, bool &known);

// The ids of the running processes, lowest first.
std::vector<long> process_ids();

// Waits at most ms milliseconds for the process to end, returning early when
// it does: a descriptor that becomes readable when the process ends is opened
// with process_end_open (-1 when the OS gives none; the wait then sleeps for
// the whole time) and closed with process_end_close. True when the process
// is known to have ended (it may still wait to be reaped).
int process_end_open(long pid);
bool process_end_wait(int handle, long ms);
void process_end_close(int handle);

}  // namespace qor::platform
